#pragma once

// fenwaro-dump as a function of its file system and its two output streams,
// so that tests can run it on any file system, failing calls among them.

#include <ostream>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace fenwaro {

// The inspector's exit codes, as --help gives them.
inline constexpr int dumpExitSound = 0;    // no damage (warnings allowed), or --help, --version
inline constexpr int dumpExitDamaged = 1;  // damage found, or a fix refused
inline constexpr int dumpExitFailed = 2;   // a usage error, or a file that cannot be read or written

// Runs the inspector on the arguments (without the program name): the
// report or the fix lines on out, error lines on err. Returns the exit code.
[[nodiscard]] int runFenwaroDump(FileSystem& files, const std::vector<std::string>& args, std::ostream& out,
                                 std::ostream& err);

}  // namespace fenwaro
