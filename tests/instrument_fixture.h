#pragma once

#include "bank/bank_layout.h"
#include "test_support.h"
#include "xi/xi_reader.h"
#include "xibuild/xi_builder.h"

namespace testing_support {

// Converts one instrument with the converter's own steps into a fresh bank
// and ".dat" file, as the instrument loop does.
struct ConvertedInstrument {
    Bytes bank;
    Bytes dat;
    std::string output;
};

inline ConvertedInstrument convertInstrument(const xibuild::Instrument& instrument, std::uint8_t bank = 0,
                                             std::uint8_t program = 0, std::uint8_t section = 1) {
    StateFixture f;
    f.createOutputs();
    xibuild::writeFile(f.dir / "in.xi", xibuild::build(instrument));
    f.state.instrumentFileName = "in.xi";
    f.state.xiFile = fenwaro::ByteFile::openForReading(f.files, f.dir / "in.xi", "in.xi");
    f.state.bankNumber = bank;
    f.state.programNumber = program;
    f.state.sectionNumber = section;
    const std::uint8_t header = 0x1A;
    f.state.datFile.writeAll(&header, 1);
    fenwaro::readXiInstrument(f.state);
    fenwaro::writeInstrumentRecords(f.state);
    return {readFile(f.dir / "bank.fff"), readFile(f.dir / "bank.dat"), f.output()};
}

// The WAVE chunks' contents of a bank that holds one ENVP and one PROG chunk.
inline std::vector<Bytes> waveRecordsOf(const Bytes& bank) {
    std::vector<Bytes> waves;
    for (const Chunk& chunk : parseChunks(bank)) {
        for (const Chunk& child : chunk.children) {
            if (child.id == "WAVE") waves.push_back(slice(bank, child.contentOffset(), child.length));
        }
    }
    return waves;
}

}  // namespace testing_support
