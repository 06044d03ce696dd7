// Fuzzes the configuration reader: the input is the configuration file.

#include <sstream>

#include "config/config_reader.h"
#include "fuzz_sandbox.h"
#include "host/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fenwaro;
    const FuzzSandbox& box = FuzzSandbox::instance();
    box.write("fuzz.ini", data, size);

    std::istringstream in;
    std::ostringstream out;
    Console console(in, out);
    ConverterState state(console, {"fuzz.ini", "bank"});
    try {
        state.iniFile = TextFile::open(box.path("fuzz.ini"), "fuzz.ini");
        readConfigurationHeader(state);
        // Every instrument line consumes at least one character, so this ends.
        while (!passBlanksAndTestEnd(state.iniFile)) {
            if (readInstrumentLine(state)) state.xiFile.close();
        }
    } catch (const Stop&) {
    }
    return 0;
}
