// Fuzzes the configuration reader: the input is the configuration file, read
// from memory, beside an XI file that a line may name in any letter case.

#include <sstream>

#include "config/config_reader.h"
#include "host_doubles/memory_file_system.h"
#include "host/stop.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fenwaro;
    // Small buffers: cheap for each input, and every buffer boundary is near.
    MemoryFileSystem files(MemoryFileSystem::noSizeLimit, 4096);
    files.addFile("fuzz.ini", std::vector<std::uint8_t>(data, data + size));
    files.addFile("XI/Piano.xi", std::vector<std::uint8_t>(400, 0));

    std::istringstream in;
    std::ostringstream out;
    Console console(in, out);
    ConverterState state(files, console, {"fuzz.ini", "bank"});
    try {
        state.iniFile = TextFile::open(files, "fuzz.ini", "fuzz.ini");
        readConfigurationHeader(state);
        // Every instrument line consumes at least one character, so this ends.
        while (!passBlanksAndTestEnd(state.iniFile)) {
            if (readInstrumentLine(state)) state.xiFile.close();
        }
    } catch (const Stop&) {
    }
    return 0;
}
