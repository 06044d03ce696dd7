#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "driver/converter.h"
#include "host/posix_file_system.h"

int main(int argc, char** argv) {
    // A file size limit then shows as a short write, like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);

    fenwaro::PosixFileSystem files;
    fenwaro::Console console(std::cin, std::cout);
    fenwaro::ConverterState state(files, console, std::vector<std::string>(argv + 1, argv + argc));
    return fenwaro::runToExitCode(state);
}
