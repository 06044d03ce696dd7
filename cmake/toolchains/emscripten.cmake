# WebAssembly with Debian's emscripten (3.1.6); the programs are Node.js
# commands (fenwaro.js, ...) that reach the host's files directly and run
# here through node.
set(FENWARO_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Emscripten's installation (Debian: emscripten)")
include(${FENWARO_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# Debian's emcc runs its JavaScript passes on the system's node, which finds
# their modules (acorn) only through NODE_PATH: set here for the checks run
# while configuring, and through a launcher for the build's compiles and links.
set(fenwaro_node_path /usr/share/nodejs)
set(ENV{NODE_PATH} ${fenwaro_node_path})
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${fenwaro_node_path})
  set(CMAKE_${lang}_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${fenwaro_node_path})
endforeach()

# A stop travels to main as an exception: WebAssembly's own, which costs
# nothing until one is thrown (emcc's default would abort at the throw).
set(CMAKE_CXX_FLAGS_INIT "-fwasm-exceptions -msimd128 -msse2")

# Each program one file that node runs as it is: the host's files as they are
# (NODERAWFS), the exit code passed on (EXIT_RUNTIME), memory as a large
# library needs it, and the WebAssembly inlined, so that this node's own fetch
# never sees a file URL.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-fwasm-exceptions -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sSINGLE_FILE=1")
