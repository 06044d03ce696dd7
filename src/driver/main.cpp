/*
 * Sets up the real console and file system, hands them with the arguments to the converter and
 * returns its exit code; a refused command line ends the program before any of that.
 */
#include <iostream>
#include <string>
#include <vector>

#include "driver/converter.h"
#include "host/command_line.h"
#include "host/native_file_system.h"
#include "host/stop.h"

int main(int argc, char** argv) {
    const fenwaro::CommandLine commandLine(argc, argv);
    if (!commandLine.refusal().empty()) {
        std::cout << "ERROR: " << commandLine.refusal() << '\n';
        return fenwaro::exitStoppedWithoutResult;
    }
    fenwaro::treatFileSizeLimitAsFullDisk();

    fenwaro::NativeFileSystem files;
    fenwaro::Console console(std::cin, std::cout);
    fenwaro::ConverterState state(files, console, commandLine.arguments());
    return fenwaro::runToExitCode(state);
}
