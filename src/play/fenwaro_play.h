#pragma once

// fenwaro-play as a function of its file system, so that tests can run it
// on any file system, failing calls among them. Lines go to standard error.

#include <string>
#include <vector>

#include "host/file_system.h"

namespace fenwaro {

// Renders as the command line (without the program name) says; returns the
// exit code from the shared table (host/stop.h): 0 written, 1 a file
// operation failed, 2 an input it cannot use, 3 a wrong command line, 5 a
// damaged bank.
[[nodiscard]] int runFenwaroPlay(FileSystem& files, const std::vector<std::string>& args);

}  // namespace fenwaro
