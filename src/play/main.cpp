/*
 * Starts the program: a command line that CommandLine refuses ends at once with
 * exitStoppedWithoutResult, and otherwise the arguments go to runFenwaroPlay with the native file
 * system.
 */
#include <iostream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/native_file_system.h"
#include "host/stop.h"
#include "play/fenwaro_play.h"

int main(int argc, char** argv) {
    const fenwaro::CommandLine commandLine(argc, argv);
    if (!commandLine.refusal().empty()) {
        std::cerr << "fenwaro-play: " << commandLine.refusal() << '\n';
        return fenwaro::exitStoppedWithoutResult;
    }
    fenwaro::treatFileSizeLimitAsFullDisk();
    fenwaro::NativeFileSystem files;
    return fenwaro::runFenwaroPlay(files, commandLine.arguments());
}
