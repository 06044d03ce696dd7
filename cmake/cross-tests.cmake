# Tests of a cross build (included from tests/). The figures test is built
# for the target and runs there, through CMAKE_CROSSCOMPILING_EMULATOR. The
# test programs of the command line stay Linux programs: a Linux build of the
# project beside this one runs them on this build's programs through the same
# emulator and compares what comes out with what its own programs make.

# GoogleTest for the target, from the source that Debian's libgtest-dev ships.
set(FENWARO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source for cross builds")
if(NOT EXISTS ${FENWARO_GTEST_SOURCE}/CMakeLists.txt)
  message(WARNING "No GoogleTest source at ${FENWARO_GTEST_SOURCE} (Debian: libgtest-dev): the tests are not built")
  return()
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${FENWARO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "")

add_executable(fenwaro_figure_tests reference_figures_test.cpp)
target_include_directories(fenwaro_figure_tests PRIVATE support)
target_link_libraries(fenwaro_figure_tests PRIVATE fenwaro_core fenwaro_reference_data GTest::gtest_main)
add_test(NAME ReferenceFigures COMMAND fenwaro_figure_tests)
if(WIN32)
  # The name mapping and the file calls that take it, on Windows itself.
  add_executable(fenwaro_windows_tests windows_names_test.cpp)
  target_link_libraries(fenwaro_windows_tests PRIVATE fenwaro_host GTest::gtest_main)
  add_test(NAME WindowsNames COMMAND fenwaro_windows_tests)
endif()

# The Linux side.
include(ExternalProject)
set(linux_dir ${CMAKE_BINARY_DIR}/linux)
set(programs fenwaro fenwaro-dump)
if(TARGET fenwaro-play)
  list(APPEND programs fenwaro-play)
endif()
if(TARGET fenwaro-import)
  list(APPEND programs fenwaro-import)
endif()
set(target_args)
foreach(program IN LISTS programs)
  string(TOUPPER ${program} variable)
  string(REPLACE "-" "_" variable ${variable})
  list(APPEND target_args -DFENWARO_TARGET_${variable}=${CMAKE_BINARY_DIR}/${program}${CMAKE_EXECUTABLE_SUFFIX})
endforeach()
string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
if(WIN32)
  set(target_name windows)
  set(line_ends crlf)
elseif(EMSCRIPTEN)
  set(target_name wasm)
  set(line_ends lf)
else()
  set(target_name ${CMAKE_SYSTEM_PROCESSOR})
  set(line_ends lf)
endif()
# The library generator makes the inputs of the Node.js converter's full-bank test.
if(EMSCRIPTEN)
  set(linux_tools make_library)
else()
  set(linux_tools)
endif()
ExternalProject_Add(linux_side
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${linux_dir}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo ${target_args} -DFENWARO_TARGET_EMULATOR=${emulator}
             -DFENWARO_TARGET_NAME=${target_name} -DFENWARO_TARGET_LINE_ENDS=${line_ends}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${linux_dir} --target fenwaro_target_tests ${linux_tools}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS ${programs})
add_custom_target(target_tests ALL DEPENDS linux_side fenwaro_figure_tests)
if(WIN32)
  add_dependencies(target_tests fenwaro_windows_tests)
endif()

add_test(NAME LinuxSide
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${linux_dir} -L target --output-on-failure --no-tests=error -j 4)
if(WIN32)
  # One Wine server for the whole run, started before any test runs a program.
  add_test(NAME WineStart COMMAND ${PROJECT_SOURCE_DIR}/tools/run-windows --start $<TARGET_FILE:fenwaro> --version)
  add_test(NAME WineStop COMMAND ${PROJECT_SOURCE_DIR}/tools/run-windows --stop)
  set_tests_properties(WineStart PROPERTIES FIXTURES_SETUP wine)
  set_tests_properties(WineStop PROPERTIES FIXTURES_CLEANUP wine)
  # The .zip as a user meets it, in a folder of non-ASCII letters, against the Linux side's programs.
  add_test(NAME WindowsPackage
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows_package_test.sh ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND}
            ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${linux_dir} ${PROJECT_SOURCE_DIR}/tools/run-windows)
  set_tests_properties(ReferenceFigures WindowsNames LinuxSide WindowsPackage PROPERTIES FIXTURES_REQUIRED wine)
  set_tests_properties(WindowsPackage PROPERTIES ENVIRONMENT "FENWARO_STUDIO_HTML=${FENWARO_STUDIO_HTML}")
endif()

# The studio page in Chromium from file://, its banks against this Linux build's converter.
if(EMSCRIPTEN)
  add_test(NAME StudioInBrowser COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${PROJECT_SOURCE_DIR}/tests/browser/studio.test.mjs)
  set_tests_properties(StudioInBrowser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
    ENVIRONMENT "FENWARO_STUDIO=${CMAKE_BINARY_DIR}/fenwaro-studio.html;FENWARO_LINUX_BINARY=${linux_dir}/fenwaro;FENWARO_SOURCE_DIR=${PROJECT_SOURCE_DIR};FENWARO_WRITE_IMPORT_INPUTS=${linux_dir}/tests/write_import_inputs")
  # Node's own fsync under the Node.js converter's sync.
  add_test(NAME SyncInNode COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --test ${PROJECT_SOURCE_DIR}/tests/node/sync.test.mjs)
  set_tests_properties(SyncInNode PROPERTIES TIMEOUT 120
    ENVIRONMENT "FENWARO_WASM_BINARY=${CMAKE_BINARY_DIR}/fenwaro.js;FENWARO_LINUX_BINARY=${linux_dir}/fenwaro;FENWARO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  # All 128 programs across two .dat files, the Node.js converter against the Linux one.
  add_test(NAME FullBankInNode COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --test ${PROJECT_SOURCE_DIR}/tests/node/full_bank.test.mjs)
  set_tests_properties(FullBankInNode PROPERTIES TIMEOUT 120
    ENVIRONMENT "FENWARO_WASM_BINARY=${CMAKE_BINARY_DIR}/fenwaro.js;FENWARO_LINUX_BINARY=${linux_dir}/fenwaro;FENWARO_MAKE_LIBRARY=${linux_dir}/make_library")
endif()
