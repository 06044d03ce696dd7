# The libraries that Windows and WebAssembly have no package of, built from Debian's source
# packages into the build directory when the build is configured, so that
# pkg-config finds them as it finds a package elsewhere: libsndfile without
# its external codecs (WAV needs none), with its own CMake build; libxmp,
# whose 4.5 release builds with its configure script and make; libsoxr, with
# its CMake build. All are static libraries, linked into the programs so that
# they run alone. The sources come from `apt-get source PACKAGE` (deb-src
# lines are needed; .ci/run adds them), or from FENWARO_SNDFILE_SOURCE,
# FENWARO_XMP_SOURCE and FENWARO_SOXR_SOURCE.

include(ProcessorCount)

# fenwaro_source_library(NAME PACKAGE Debian-source-package MODULE pkg-config-module
#                         {CMAKE_OPTIONS options... | CONFIGURE_OPTIONS options...}
#                         [PKGCONFIG_CFLAGS flags...] [PKGCONFIG_LIBS flags...])
# Installs into ${CMAKE_BINARY_DIR}/NAME unless that already holds the
# module's .pc file; PKGCONFIG_CFLAGS go into the .pc file's Cflags, for the
# defines that a user of the static library needs. Where the library's own
# build installs no .pc file, PKGCONFIG_LIBS has one written, with those Libs
# and the version of the source package.
function(fenwaro_source_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PACKAGE;MODULE" "CMAKE_OPTIONS;CONFIGURE_OPTIONS;PKGCONFIG_CFLAGS;PKGCONFIG_LIBS")
  string(TOUPPER ${name} upper)
  set(prefix ${CMAKE_BINARY_DIR}/${name})
  set(pc ${prefix}/lib/pkgconfig/${arg_MODULE}.pc)
  if(DEFINED arg_CMAKE_OPTIONS)
    set(marker CMakeLists.txt)
  else()
    set(marker configure)
  endif()
  if(NOT EXISTS ${pc})
    set(FENWARO_${upper}_SOURCE "" CACHE PATH "Unpacked ${arg_PACKAGE} source for the ${fenwaro_source_target} build")
    set(source ${FENWARO_${upper}_SOURCE})
    if(NOT source)
      set(download ${CMAKE_BINARY_DIR}/${name}-source)
      file(GLOB found LIST_DIRECTORIES true ${download}/${arg_PACKAGE}-*/${marker})
      if(NOT found)
        file(MAKE_DIRECTORY ${download})
        message(STATUS "Fetching Debian's source package of ${arg_PACKAGE}")
        execute_process(COMMAND apt-get source ${arg_PACKAGE} WORKING_DIRECTORY ${download}
                        RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
        file(GLOB found LIST_DIRECTORIES true ${download}/${arg_PACKAGE}-*/${marker})
        if(NOT found)
          message(FATAL_ERROR "The ${fenwaro_source_target} build needs Debian's source package of ${arg_PACKAGE}, and "
                              "`apt-get source ${arg_PACKAGE}` failed:\n${errors}\nAdd a deb-src line for this "
                              "Debian release (as .ci/run does) and run apt-get update, or set "
                              "FENWARO_${upper}_SOURCE.")
        endif()
      endif()
      list(GET found 0 source)
      get_filename_component(source ${source} DIRECTORY)
    endif()
    message(STATUS "Building ${arg_PACKAGE} for ${fenwaro_source_target} from ${source}")
    if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
      set(cores $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
    else()
      ProcessorCount(cores)
    endif()
    set(build ${CMAKE_BINARY_DIR}/${name}-build)
    set(configure_log ${CMAKE_BINARY_DIR}/${name}-configure.log)
    set(build_log ${CMAKE_BINARY_DIR}/${name}-build.log)
    if(DEFINED arg_CMAKE_OPTIONS)
      set(configure COMMAND ${CMAKE_COMMAND} -S ${source} -B ${build} -G ${CMAKE_GENERATOR}
                    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release
                    -DBUILD_SHARED_LIBS=OFF ${arg_CMAKE_OPTIONS} -DCMAKE_INSTALL_PREFIX=${prefix})
      set(make COMMAND ${CMAKE_COMMAND} --build ${build} --target install --parallel ${cores})
    else()
      # A configure script builds in its source tree: a copy of it, so that a
      # given source stays as it was and a new run starts clean.
      find_program(FENWARO_GNU_MAKE NAMES gmake make REQUIRED)
      execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine OUTPUT_VARIABLE host
                      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      file(REMOVE_RECURSE ${build})
      file(COPY ${source}/ DESTINATION ${build})
      set(tools CC=${CMAKE_C_COMPILER} AR=${CMAKE_AR} RANLIB=${CMAKE_RANLIB})
      set(configure COMMAND sh ./configure --host=${host} --prefix=${prefix} ${arg_CONFIGURE_OPTIONS} ${tools}
                    CFLAGS=-O2 WORKING_DIRECTORY ${build})
      # Its Makefile takes the archiver from make's command line, not from configure.
      set(make COMMAND ${FENWARO_GNU_MAKE} -j${cores} ${tools} install WORKING_DIRECTORY ${build})
    endif()
    execute_process(${configure} RESULT_VARIABLE result OUTPUT_FILE ${configure_log} ERROR_FILE ${configure_log})
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Configuring ${arg_PACKAGE} failed: see ${configure_log}")
    endif()
    execute_process(${make} RESULT_VARIABLE result OUTPUT_FILE ${build_log} ERROR_FILE ${build_log})
    if(result EQUAL 0 AND NOT EXISTS ${pc} AND arg_PKGCONFIG_LIBS)
      # The upstream version, from the first line of the package's changelog: "NAME (VERSION-REVISION) ...".
      file(STRINGS ${source}/debian/changelog heading LIMIT_COUNT 1)
      string(REGEX REPLACE "^[^ ]+ \\(([0-9]+:)?([^-)]+).*" "\\2" version "${heading}")
      list(JOIN arg_PKGCONFIG_LIBS " " libs)
      file(WRITE ${pc}.new "Name: ${arg_MODULE}\nDescription: ${arg_PACKAGE}, built from Debian's source package\n"
                           "Version: ${version}\nLibs: -L${prefix}/lib ${libs}\nCflags: -I${prefix}/include\n")
      file(RENAME ${pc}.new ${pc})
    endif()
    if(NOT result EQUAL 0 OR NOT EXISTS ${pc})
      message(FATAL_ERROR "Building ${arg_PACKAGE} failed: see ${build_log}")
    endif()
    if(arg_PKGCONFIG_CFLAGS)
      list(JOIN arg_PKGCONFIG_CFLAGS " " flags)
      file(READ ${pc} text)
      string(REGEX REPLACE "\nCflags:([^\n]*)" "\nCflags:\\1 ${flags}" text "${text}")
      # Written beside it and renamed, so that an interrupted run leaves no .pc without the flags.
      file(WRITE ${pc}.new "${text}")
      file(RENAME ${pc}.new ${pc})
    endif()
  endif()
  set(fenwaro_source_pkgconfig ${fenwaro_source_pkgconfig} ${prefix}/lib/pkgconfig PARENT_SCOPE)
  set(CMAKE_FIND_ROOT_PATH ${CMAKE_FIND_ROOT_PATH} ${prefix} PARENT_SCOPE)
  set(CMAKE_PREFIX_PATH ${CMAKE_PREFIX_PATH} ${prefix} PARENT_SCOPE)
endfunction()

set(fenwaro_source_pkgconfig)
if(WIN32)
  set(fenwaro_source_target Windows)
else()
  set(fenwaro_source_target WebAssembly)
endif()
fenwaro_source_library(sndfile PACKAGE libsndfile MODULE sndfile
  CMAKE_OPTIONS -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF
                -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF -DINSTALL_PKGCONFIG_MODULE=ON)
# The loaders, depackers and ProWizard as in Debian's own build, so that the
# Windows program and the page read what the Linux one reads. On Windows,
# xmp.h declares the functions as DLL imports unless BUILDING_STATIC is defined.
fenwaro_source_library(xmp PACKAGE libxmp MODULE libxmp
  CONFIGURE_OPTIONS --enable-static --disable-shared
  PKGCONFIG_CFLAGS -DBUILDING_STATIC)
# fenwaro-import --fit: without OpenMP, so that the programs need no thread
# library, and without the libsamplerate bindings. Its build installs no .pc
# file on Windows.
fenwaro_source_library(soxr PACKAGE libsoxr MODULE soxr
  CMAKE_OPTIONS -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
  PKGCONFIG_LIBS -lsoxr)
# Only these: the host's own .pc files describe Linux libraries.
list(JOIN fenwaro_source_pkgconfig ":" libdir)
set(ENV{PKG_CONFIG_LIBDIR} ${libdir})
