#pragma once

// fenwaro-dump as a function of its file system and its two output streams,
// so that tests can run it on any file system, failing calls among them.

#include <ostream>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace fenwaro {

// Runs the inspector on the arguments (without the program name): the
// report (unless -o names its file) or the fix lines on out, error lines on
// err; outIsTerminal says that out is a terminal, where no HTML goes.
// Returns the exit code from the shared table (host/stop.h): 0 no damage,
// 1 a file operation failed, 3 a wrong command line or HTML for a terminal,
// 5 the bank is damaged.
[[nodiscard]] int runFenwaroDump(FileSystem& files, const std::vector<std::string>& args, std::ostream& out,
                                 std::ostream& err, bool outIsTerminal);

}  // namespace fenwaro
