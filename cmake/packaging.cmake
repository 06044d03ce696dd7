# Installing and packaging: the programs and their manual pages, the README
# and the pages of doc/ it links to, the example (its configuration file and XI files) and the copyright file;
# a .deb on Linux, a .zip on Windows whose manuals are HTML pages made from
# the same sources with groff.

include(GNUInstallDirs)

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
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/example DESTINATION .)
  # fenwaro-dump.exe, fenwaro-play.exe and fenwaro-import.exe hold
  # libsndfile, fenwaro-import.exe libxmp too, linked in statically: their
  # licences go with them.
  file(GLOB sndfile_copying ${FENWARO_SNDFILE_SOURCE}/COPYING ${CMAKE_BINARY_DIR}/sndfile-source/libsndfile-*/COPYING)
  if(sndfile_copying)
    list(GET sndfile_copying 0 sndfile_copying)
    install(FILES ${sndfile_copying} DESTINATION licences RENAME libsndfile-COPYING.txt)
  endif()
  if(TARGET fenwaro-import)
    file(GLOB xmp_copying ${FENWARO_XMP_SOURCE}/docs/COPYING.LIB ${CMAKE_BINARY_DIR}/xmp-source/libxmp-*/docs/COPYING.LIB)
    if(xmp_copying)
      list(GET xmp_copying 0 xmp_copying)
      install(FILES ${xmp_copying} DESTINATION licences RENAME libxmp-COPYING.txt)
    endif()
  endif()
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
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "fenwaro developers <fenwaro@localhost>")
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  # dpkg-shlibdeps declares what the programs link (libc6, libstdc++6, libgcc-s1, libsndfile1, libxmp4).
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
