# Installing and packaging: the programs and their manual pages; a .deb on
# Linux, a .zip on Windows whose manuals are HTML pages made from the same
# sources with groff.

include(GNUInstallDirs)

set(FENWARO_PROGRAMS fenwaro fenwaro-dump)
if(TARGET fenwaro-play)
  list(APPEND FENWARO_PROGRAMS fenwaro-play)
endif()
# Every program that this build makes, and nothing else: what the README's
# first command builds and what `cmake --install` then installs.
add_custom_target(programs DEPENDS ${FENWARO_PROGRAMS})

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
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  install(TARGETS ${FENWARO_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${FENWARO_MANUALS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "fenwaro developers <fenwaro@localhost>")
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  # dpkg-shlibdeps declares what the programs link (libc6, libstdc++6, libgcc-s1, libsndfile1).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  endif()
endif()

set(CPACK_PACKAGE_NAME fenwaro)
set(CPACK_PACKAGE_VENDOR "fenwaro")
set(CPACK_PACKAGE_CONTACT "fenwaro developers <fenwaro@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "InterWave sound banks from FastTracker 2 XI instruments")
set(CPACK_PACKAGE_DESCRIPTION
    "fenwaro builds sound banks for the AMD InterWave wavetable synthesiser (.fff and .dat files) out of "
    "FastTracker 2 XI instruments; fenwaro-dump shows and checks a bank, fenwaro-play renders it to a WAV file.")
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
  else()
    message(WARNING "dpkg-deb or man missing (Debian: dpkg-dev, man-db): the package test is not run")
  endif()
endif()
