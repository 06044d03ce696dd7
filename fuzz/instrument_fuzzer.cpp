// Fuzzes the conversion of one XI instrument: the input is the XI file, and
// the bank and ".dat" file are written to memory. A bank that ran to its end
// must be one the bank reader finds sound.

#include <cstdlib>
#include <sstream>

#include "bank/bank_layout.h"
#include "bank/chunk_writer.h"
#include "bankread/bank_reader.h"
#include "host/little_endian.h"
#include "host_doubles/memory_file_system.h"
#include "host/stop.h"
#include "samples/sample_data.h"
#include "xi/xi_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fenwaro;
    // Output files are held to 64 KiB, so that a sample length of gigabytes
    // ends as a full disk; small buffers keep every buffer boundary near.
    MemoryFileSystem files(64 * 1024, 4096);
    files.addFile("in.xi", std::vector<std::uint8_t>(data, data + size));

    std::istringstream in;
    std::ostringstream out;
    Console console(in, out);
    ConverterState state(files, console, {"fuzz.ini", "bank"});
    state.bankText = "Fuzz";
    state.instrumentFileName = "in.xi";
    state.datName = "bank.dat";
    bool finished = false;
    try {
        state.fffFile = ByteFile::create(files, "bank.fff", "bank.fff");
        state.datFile = ByteFile::create(files, "bank.dat", "bank.dat");
        state.xiFile = ByteFile::openForReading(files, "in.xi", "in.xi");
        writeDatHeader(state);
        openSection(state);
        readXiInstrument(state);
        writeInstrumentRecords(state);
        closeChunk(state, state.fffFile);
        finished = true;
    } catch (const Stop&) {
    }
    // A conversion that ran to its end leaves one closed section that spans the bank.
    if (finished && out.str().find("Out of HD space") == std::string::npos &&
        out.str().find("Not enought") == std::string::npos) {
        const std::int64_t bankSize = state.fffFile.size();
        std::uint8_t field[4] = {};
        state.fffFile.seek(4);
        state.fffFile.readAll(field, 4);
        const auto length = loadLittleEndian<std::uint32_t>(field);
        if (length + 8 != bankSize || !state.chunkStack.empty()) std::abort();
        // And the bank reader, the converter's oracle, finds no damage in it.
        state.fffFile.close();
        state.datFile.close();
        const BankContents bank = readBank(files, *files.contents("bank.fff"), std::string());
        if (bank.damaged()) std::abort();
    }
    return 0;
}
