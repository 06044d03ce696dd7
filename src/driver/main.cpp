#include <iostream>
#include <string>
#include <vector>

#include "driver/converter.h"
#include "host/native_file_system.h"

int main(int argc, char** argv) {
    fenwaro::treatFileSizeLimitAsFullDisk();

    fenwaro::NativeFileSystem files;
    fenwaro::Console console(std::cin, std::cout);
    fenwaro::ConverterState state(files, console, std::vector<std::string>(argv + 1, argv + argc));
    return fenwaro::runToExitCode(state);
}
