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
gtest_discover_tests(fenwaro_target_tests TEST_PREFIX "${FENWARO_TARGET_NAME}." DISCOVERY_TIMEOUT 60
                     NO_PRETTY_VALUES PROPERTIES LABELS target)
