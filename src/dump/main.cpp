/*
 * Refuses a bad command line before anything else runs, then hands the native file system, the
 * arguments and both streams to runFenwaroDump, whose return value becomes the exit code.
 */
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "dump/fenwaro_dump.h"
#include "host/command_line.h"
#include "host/descriptor_output.h"
#include "host/native_file_system.h"
#include "host/stop.h"
#include "host/terminal.h"

int main(int argc, char** argv) {
    const fenwaro::CommandLine commandLine(argc, argv);
    if (!commandLine.refusal().empty()) {
        std::cerr << "fenwaro-dump: " << commandLine.refusal() << '\n';
        return fenwaro::exitStoppedWithoutResult;
    }
    fenwaro::treatFileSizeLimitAsFullDisk();
    fenwaro::NativeFileSystem files;
    // Standard output is the product: written through a buffer that keeps the reason a write failed.
    fenwaro::DescriptorOutput standardOutput(1);
    // Declared after the buffer it writes through, so it is destroyed before that buffer.
    std::ostream out(&standardOutput);
    return fenwaro::runFenwaroDump(files, commandLine.arguments(), out, std::cerr,
                                   fenwaro::isTerminal(fenwaro::standardOutput));
}
