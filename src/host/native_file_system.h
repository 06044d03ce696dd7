#pragma once

// The operating system's own file system, for the programs' main functions.

#if defined(_WIN32)
#include "host/windows_file_system.h"
namespace fenwaro {
using NativeFileSystem = WindowsFileSystem;
}
#elif defined(__EMSCRIPTEN__)
#include "host/node_file_system.h"
namespace fenwaro {
using NativeFileSystem = NodeFileSystem;
}
#else
#include "host/posix_file_system.h"
namespace fenwaro {
using NativeFileSystem = PosixFileSystem;
}
#endif
