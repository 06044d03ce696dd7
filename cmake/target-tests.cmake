# The Linux build that a cross build makes beside itself (included from
# tests/): the end-to-end tests run on the target's programs through its
# emulator, and the target's banks are compared with this build's, byte for
# byte.

string(REPLACE "|" ";" emulator_list "${FENWARO_TARGET_EMULATOR}")
add_library(fenwaro_target_support STATIC support/test_support.cpp)
target_include_directories(fenwaro_target_support PUBLIC support .)
target_link_libraries(fenwaro_target_support PUBLIC fenwaro_core fenwaro_host_testing fenwaro_xibuild GTest::gtest)
target_compile_definitions(fenwaro_target_support PUBLIC
  FENWARO_BINARY="${FENWARO_TARGET_FENWARO}" FENWARO_DUMP_BINARY="${FENWARO_TARGET_FENWARO_DUMP}"
  FENWARO_EMULATOR="${FENWARO_TARGET_EMULATOR}" FENWARO_LINUX_BINARY="$<TARGET_FILE:fenwaro>"
  FENWARO_LINUX_DUMP_BINARY="$<TARGET_FILE:fenwaro-dump>" FENWARO_TARGET_NAME="${FENWARO_TARGET_NAME}")
if(FENWARO_TARGET_FENWARO_PLAY AND TARGET fenwaro-play)
  target_compile_definitions(fenwaro_target_support PUBLIC FENWARO_PLAY_BINARY="${FENWARO_TARGET_FENWARO_PLAY}"
                                                           FENWARO_LINUX_PLAY_BINARY="$<TARGET_FILE:fenwaro-play>")
endif()
# fenwaro-import's inputs are modules from the test support's writer and
# recordings written with libsndfile, made here for both sides.
if(FENWARO_TARGET_FENWARO_IMPORT AND TARGET fenwaro-import)
  target_sources(fenwaro_target_support PRIVATE support/module_writer.cpp support/soundfont_writer.cpp support/import_inputs.cpp)
  target_link_libraries(fenwaro_target_support PUBLIC PkgConfig::SNDFILE)
  target_compile_definitions(fenwaro_target_support PUBLIC FENWARO_IMPORT_BINARY="${FENWARO_TARGET_FENWARO_IMPORT}"
                                                           FENWARO_LINUX_IMPORT_BINARY="$<TARGET_FILE:fenwaro-import>")
  # The same inputs for the Windows package test.
  add_executable(write_import_inputs support/write_import_inputs.cpp)
  target_link_libraries(write_import_inputs PRIVATE fenwaro_target_support)
endif()
if(FENWARO_TARGET_LINE_ENDS STREQUAL "crlf")
  target_compile_definitions(fenwaro_target_support PUBLIC FENWARO_TARGET_CRLF=1 FENWARO_TARGET_NATIVE_DRIVES=1)
endif()

add_executable(fenwaro_target_tests
  cli_test.cpp
  golden_bank_test.cpp
  bad_input_test.cpp
  dump_test.cpp
  target_comparison_test.cpp
)
target_link_libraries(fenwaro_target_tests PRIVATE fenwaro_target_support GTest::gtest_main)
target_compile_definitions(fenwaro_target_tests PRIVATE FENWARO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(fenwaro_target_tests fenwaro fenwaro-dump)
if(TARGET fenwaro-play)
  add_dependencies(fenwaro_target_tests fenwaro-play)
endif()
if(TARGET write_import_inputs)
  add_dependencies(fenwaro_target_tests fenwaro-import write_import_inputs)
endif()
gtest_discover_tests(fenwaro_target_tests TEST_PREFIX "${FENWARO_TARGET_NAME}." DISCOVERY_TIMEOUT 60
                     NO_PRETTY_VALUES PROPERTIES LABELS target)

# WebAssembly's programs run here as Linux processes (node): a file size
# limit and a small tmpfs reach them as they reach a native program, so the
# full-disk tests run on them too, and the player's own tests.
if(FENWARO_TARGET_NAME STREQUAL "wasm")
  target_sources(fenwaro_target_tests PRIVATE support/full_disk_rules.cpp full_disk_test.cpp every_cut_test.cpp
                                              tmpfs_test.cpp)
  # Its C library words one full-disk reason its own way.
  target_compile_definitions(fenwaro_target_tests PRIVATE FENWARO_TARGET_WASM=1)
  if(FENWARO_TARGET_FENWARO_PLAY AND TARGET fenwaro-play)
    target_sources(fenwaro_target_tests PRIVATE play_cli_test.cpp)
    target_link_libraries(fenwaro_target_tests PRIVATE fenwaro_playback PkgConfig::SNDFILE)
    target_compile_definitions(fenwaro_target_tests PRIVATE FENWARO_HAVE_SNDFILE)
  endif()
endif()
