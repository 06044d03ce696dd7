#pragma once

// The operating system's own file system, for the programs' main functions.

#if defined(_WIN32)
#include "host/windows_file_system.h"
namespace fenwaro {
using NativeFileSystem = WindowsFileSystem;
}
#else
#include "host/posix_file_system.h"
namespace fenwaro {
using NativeFileSystem = PosixFileSystem;
}
#endif
