#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "driver/converter.h"
#include "host/stop.h"

int main(int argc, char** argv) {
    // A file size limit then shows as a short write, like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);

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
