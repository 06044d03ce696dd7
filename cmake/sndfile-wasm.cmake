# libsndfile for WebAssembly, built from Debian's source package without its
# external codecs (WAV needs none) into the build directory when the build is
# configured, so that pkg-config finds it as it finds a package elsewhere.
# The source comes from `apt-get source libsndfile` (deb-src lines are needed),
# or from FENWARO_SNDFILE_SOURCE. The same steps as the Windows build's.

set(sndfile_prefix ${CMAKE_BINARY_DIR}/sndfile)
if(NOT EXISTS ${sndfile_prefix}/lib/pkgconfig/sndfile.pc)
  set(FENWARO_SNDFILE_SOURCE "" CACHE PATH "Unpacked libsndfile source for the WebAssembly build")
  set(sndfile_source ${FENWARO_SNDFILE_SOURCE})
  if(NOT sndfile_source)
    set(download ${CMAKE_BINARY_DIR}/sndfile-source)
    file(GLOB found LIST_DIRECTORIES true ${download}/libsndfile-*/CMakeLists.txt)
    if(NOT found)
      file(MAKE_DIRECTORY ${download})
      message(STATUS "Fetching Debian's source package of libsndfile")
      execute_process(COMMAND apt-get source libsndfile WORKING_DIRECTORY ${download}
                      RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
      file(GLOB found LIST_DIRECTORIES true ${download}/libsndfile-*/CMakeLists.txt)
      if(NOT found)
        message(FATAL_ERROR "The WebAssembly build needs Debian's source package of libsndfile, and "
                            "`apt-get source libsndfile` failed:\n${errors}\nAdd a deb-src line for this Debian "
                            "release (as .ci/run does) and run apt-get update, or set FENWARO_SNDFILE_SOURCE.")
      endif()
    endif()
    list(GET found 0 sndfile_lists)
    get_filename_component(sndfile_source ${sndfile_lists} DIRECTORY)
  endif()
  message(STATUS "Building libsndfile for WebAssembly from ${sndfile_source}")
  set(sndfile_build ${CMAKE_BINARY_DIR}/sndfile-build)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${sndfile_source} -B ${sndfile_build} -G ${CMAKE_GENERATOR}
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
            -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF
            -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF -DINSTALL_PKGCONFIG_MODULE=ON
            -DCMAKE_INSTALL_PREFIX=${sndfile_prefix}
    RESULT_VARIABLE result OUTPUT_FILE ${CMAKE_BINARY_DIR}/sndfile-configure.log
    ERROR_FILE ${CMAKE_BINARY_DIR}/sndfile-configure.log)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Configuring libsndfile failed: see ${CMAKE_BINARY_DIR}/sndfile-configure.log")
  endif()
  if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
    set(cores $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  else()
    include(ProcessorCount)
    ProcessorCount(cores)
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${sndfile_build} --target install --parallel ${cores}
    RESULT_VARIABLE result OUTPUT_FILE ${CMAKE_BINARY_DIR}/sndfile-build.log
    ERROR_FILE ${CMAKE_BINARY_DIR}/sndfile-build.log)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Building libsndfile failed: see ${CMAKE_BINARY_DIR}/sndfile-build.log")
  endif()
endif()
set(ENV{PKG_CONFIG_LIBDIR} ${sndfile_prefix}/lib/pkgconfig)
list(APPEND CMAKE_FIND_ROOT_PATH ${sndfile_prefix})
list(APPEND CMAKE_PREFIX_PATH ${sndfile_prefix})
