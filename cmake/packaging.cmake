# Installing and packaging: the programs and their manual pages, the README
# and the pages of doc/ it links to, the example (its configuration file and XI files) and the copyright file;
# a .deb on Linux, a .zip on Windows whose manuals are HTML pages made from
# the same sources with groff, the GPL's text and a note of where the
# source is. Beside each, the source archive of the same version, which is
# the packages' corresponding source.

include(GNUInstallDirs)

# fenwaro_library_source(NAME PACKAGE MARKER): NAME_dir, the unpacked source
# of a library that the Windows build links in (FENWARO_NAME_SOURCE, else
# what source-libraries.cmake fetched), found by MARKER, its licence file;
# NAME_origin, which source that is, in words: Debian's source package and
# its version from debian/changelog when it is one.
function(fenwaro_library_source name package marker)
  string(TOUPPER ${name} upper)
  file(GLOB found ${FENWARO_${upper}_SOURCE}/${marker} ${CMAKE_BINARY_DIR}/${name}-source/${package}-*/${marker})
  set(dir "")
  set(origin "")
  if(found)
    list(GET found 0 found)
    string(REGEX REPLACE "/${marker}$" "" dir ${found})
    set(origin "the source at ${dir}")
    if(EXISTS ${dir}/debian/changelog)
      file(STRINGS ${dir}/debian/changelog first LIMIT_COUNT 1)
      if(first MATCHES "^([^ ]+) \\(([^)]+)\\)")
        set(origin "Debian's source package ${CMAKE_MATCH_1}, version ${CMAKE_MATCH_2}")
      endif()
    endif()
  endif()
  set(${name}_dir ${dir} PARENT_SCOPE)
  set(${name}_origin ${origin} PARENT_SCOPE)
endfunction()

set(FENWARO_PROGRAMS fenwaro fenwaro-dump)
if(TARGET fenwaro-play)
  list(APPEND FENWARO_PROGRAMS fenwaro-play)
endif()
if(TARGET fenwaro-import)
  list(APPEND FENWARO_PROGRAMS fenwaro-import)
endif()
# Every program that this build makes, and nothing else: what the README's
# first command builds and what `cmake --install` then installs.
add_custom_target(programs DEPENDS ${FENWARO_PROGRAMS})

# Installed in a doc/ folder beside the README, so that its links hold there too.
set(FENWARO_DOC_PAGES ${PROJECT_SOURCE_DIR}/doc/using.md ${PROJECT_SOURCE_DIR}/doc/formats.md
                      ${PROJECT_SOURCE_DIR}/doc/building.md)

set(FENWARO_MANUALS)
foreach(program IN LISTS FENWARO_PROGRAMS)
  list(APPEND FENWARO_MANUALS ${PROJECT_SOURCE_DIR}/doc/man/${program}.1)
endforeach()

if(WIN32)
  install(TARGETS ${FENWARO_PROGRAMS} RUNTIME DESTINATION .)
  find_program(GROFF groff REQUIRED)
  set(html_pages)
  foreach(page IN LISTS FENWARO_MANUALS)
    get_filename_component(name ${page} NAME)
    set(html ${CMAKE_BINARY_DIR}/manuals/${name}.html)
    add_custom_command(OUTPUT ${html}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/manuals
      COMMAND ${GROFF} -man -Thtml -P -l -P -r ${page} > ${html}
      DEPENDS ${page} VERBATIM)
    list(APPEND html_pages ${html})
  endforeach()
  add_custom_target(manuals ALL DEPENDS ${html_pages})
  install(FILES ${html_pages} DESTINATION manuals)
  # Beside the programs, so that `fenwaro example\demo.ini demo` runs in the
  # unpacked folder as it does in the source tree.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  install(FILES ${FENWARO_DOC_PAGES} DESTINATION doc)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright DESTINATION . RENAME copyright.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/COPYING DESTINATION . RENAME COPYING.txt)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/example DESTINATION .)
  # fenwaro-dump.exe, fenwaro-play.exe and fenwaro-import.exe hold
  # libsndfile, fenwaro-import.exe libxmp and libsoxr too, linked in statically: their
  # licences go with them, their copyright files when the source is Debian's,
  # and SOURCE.txt names the source packages they were built from.
  fenwaro_library_source(sndfile libsndfile COPYING)
  if(sndfile_dir)
    install(FILES ${sndfile_dir}/COPYING DESTINATION licences RENAME libsndfile-COPYING.txt)
    if(EXISTS ${sndfile_dir}/debian/copyright)
      install(FILES ${sndfile_dir}/debian/copyright DESTINATION licences RENAME libsndfile-copyright.txt)
    endif()
  endif()
  set(FENWARO_LIBRARY_LINES "")
  if(sndfile_dir)
    string(APPEND FENWARO_LIBRARY_LINES "  libsndfile, in fenwaro-dump.exe, fenwaro-play.exe and fenwaro-import.exe:\n"
                                        "    ${sndfile_origin}\n")
  endif()
  if(TARGET fenwaro-import)
    fenwaro_library_source(xmp libxmp docs/COPYING.LIB)
    if(xmp_dir)
      install(FILES ${xmp_dir}/docs/COPYING.LIB DESTINATION licences RENAME libxmp-COPYING.txt)
      if(EXISTS ${xmp_dir}/debian/copyright)
        install(FILES ${xmp_dir}/debian/copyright DESTINATION licences RENAME libxmp-copyright.txt)
      endif()
      string(APPEND FENWARO_LIBRARY_LINES "  libxmp, in fenwaro-import.exe:\n    ${xmp_origin}\n")
    endif()
    # libsoxr, for --fit, where the build found it.
    if(SOXR_FOUND)
      fenwaro_library_source(soxr libsoxr COPYING.LGPL)
    endif()
    if(soxr_dir)
      install(FILES ${soxr_dir}/COPYING.LGPL DESTINATION licences RENAME libsoxr-COPYING.txt)
      if(EXISTS ${soxr_dir}/debian/copyright)
        install(FILES ${soxr_dir}/debian/copyright DESTINATION licences RENAME libsoxr-copyright.txt)
      endif()
      string(APPEND FENWARO_LIBRARY_LINES "  libsoxr, in fenwaro-import.exe:\n    ${soxr_origin}\n")
    endif()
  endif()
  # With Windows line ends throughout, for Notepad.
  file(READ ${PROJECT_SOURCE_DIR}/cmake/windows-source.txt.in source_note)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/windows-source.txt.in)
  string(CONFIGURE "${source_note}" source_note @ONLY)
  string(REPLACE "\n" "\r\n" source_note "${source_note}")
  file(WRITE ${CMAKE_BINARY_DIR}/SOURCE.txt "${source_note}")
  install(FILES ${CMAKE_BINARY_DIR}/SOURCE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  install(TARGETS ${FENWARO_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${FENWARO_MANUALS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/doc/copyright
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/fenwaro)
  install(FILES ${FENWARO_DOC_PAGES} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/fenwaro/doc)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/example DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/fenwaro)
  set(CPACK_GENERATOR DEB)
  # The .deb installs under /usr, CPack's own prefix for DEB; set here, it would put the source archive there too.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "fenwaro developers <fenwaro@localhost>")
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  # dpkg-shlibdeps declares what the programs link (libc6, libstdc++6, libgcc-s1, libsndfile1, libxmp4, libsoxr0).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  endif()
endif()

# The studio page is made by the wasm preset, not by this build: a package
# carries it when FENWARO_STUDIO_HTML (set in CMakeLists.txt) names a built
# one, so that packaging never depends on emscripten.
if(FENWARO_STUDIO_HTML AND NOT EMSCRIPTEN)
  if(NOT EXISTS ${FENWARO_STUDIO_HTML})
    message(FATAL_ERROR "FENWARO_STUDIO_HTML is ${FENWARO_STUDIO_HTML}, which does not exist: build the page first "
                        "(cmake --workflow --preset wasm) or leave the variable empty")
  endif()
  if(WIN32)
    install(FILES ${FENWARO_STUDIO_HTML} DESTINATION . RENAME fenwaro-studio.html)
  else()
    install(FILES ${FENWARO_STUDIO_HTML} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fenwaro RENAME fenwaro-studio.html)
  endif()
endif()

set(CPACK_PACKAGE_NAME fenwaro)
set(CPACK_PACKAGE_VENDOR "fenwaro")
set(CPACK_PACKAGE_CONTACT "fenwaro developers <fenwaro@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "InterWave sound banks from FastTracker 2 XI instruments")
# One string: two would be joined as a list, with a ";" between them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "fenwaro builds sound banks for the AMD InterWave wavetable synthesiser (.fff and .dat files) out of "
    "FastTracker 2 XI instruments; fenwaro-dump shows and checks a bank, fenwaro-play renders it to a WAV file, "
    "fenwaro-import takes instruments out of tracker modules and recordings as XI files. "
    "The README, the copyright file and an example bank to start from are in /usr/share/doc/fenwaro/.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
# The values as written here, regular expressions included, in the files CPack reads.
set(CPACK_VERBATIM_VARIABLES ON)
# The source archive, the packages' corresponding source: the source tree as
# it stands, without builds, Git's files and what npm installs.
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-Source)
if(WIN32)
  set(CPACK_SOURCE_GENERATOR ZIP)
else()
  set(CPACK_SOURCE_GENERATOR TGZ)
endif()
string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" source_root "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_root}/build[^/]*(/|$)" "^${source_root}/out(/|$)" "/\\.git(/|$)"
    "/node_modules(/|$)" "\\.swp$")
include(CPack)

# A WebAssembly build makes no package of its own.
if(FENWARO_TESTS AND NOT WIN32 AND NOT EMSCRIPTEN)
  find_program(DPKG_DEB dpkg-deb)
  find_program(MAN man)
  if(DPKG_DEB AND MAN)
    add_test(NAME DebianPackage
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package_test.sh ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}
              ${PROJECT_SOURCE_DIR} $<TARGET_FILE:fenwaro> ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(DebianPackage PROPERTIES ENVIRONMENT "FENWARO_STUDIO_HTML=${FENWARO_STUDIO_HTML}")
  else()
    message(WARNING "dpkg-deb or man missing (Debian: dpkg-dev, man-db): the package test is not run")
  endif()
endif()
