#pragma once

// fenwaro-dump as a function of its file system and its two output streams,
// so that tests can run it on any file system, failing calls among them.

#include <ostream>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace fenwaro {

// Runs the inspector on the arguments (without the program name): the
// report or the fix lines on out, error lines on err. Returns the exit code
// from the shared table (host/stop.h): 0 no damage, 1 a file operation
// failed, 3 a wrong command line, 5 the bank is damaged.
[[nodiscard]] int runFenwaroDump(FileSystem& files, const std::vector<std::string>& args, std::ostream& out,
                                 std::ostream& err);

}  // namespace fenwaro
