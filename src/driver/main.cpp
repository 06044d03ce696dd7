#include <iostream>
#include <string>
#include <vector>

#include "driver/converter.h"
#include "host/byte_file.h"
#include "host/stop.h"

int main(int argc, char** argv) {
    fenwaro::treatFileSizeLimitAsFullDisk();

    fenwaro::Console console(std::cin, std::cout);
    fenwaro::ConverterState state(console, std::vector<std::string>(argv + 1, argv + argc));
    try {
        fenwaro::runConverter(state);
    } catch (const fenwaro::Stop& stop) {
        if (!stop.message().empty()) console.line(stop.message());
        console.flush();
        return stop.exitCode();
    }
    console.flush();
    return 0;
}
