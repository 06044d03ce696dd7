#include <cstdlib>

#include "cli_support.h"

using namespace testing_support;

namespace {

// A converted bank of two instruments, then damaged in one way per case.
class DumpTest : public CliTest {
protected:
    void SetUp() override {
        xibuild::Instrument kit = smallInstrument();
        kit.samples.push_back(kit.samples[0]);
        xibuild::mapNotes(kit, 50, 96, 1);
        writeXi("kit.xi", kit);
        writeXi("piano.xi");
        writeIni("1 piano.xi\r\n2 kit.xi\r\n");
        ASSERT_EQ(run().exitCode, 0);
        bank = readFile(at("bank.fff"));
        chunks = parseChunks(bank);
    }
    RunResult dump(const std::vector<std::string>& args = {"bank.fff"}) {
        return runProgram(FENWARO_DUMP_BINARY, dir.path(), args);
    }
    void expectProblem(const std::string& line) {
        const RunResult r = dump();
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("PROBLEM @" + line + "\n"), std::string::npos) << r.output;
    }
    void putLength(std::size_t chunkOffset, std::uint32_t length) {
        for (std::size_t i = 0; i < 4; ++i) bank[chunkOffset + 4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
        xibuild::writeFile(at("bank.fff"), bank);
    }
    const Chunk& prog(std::size_t i) const { return chunks[0].children.at(3 + 2 * i); }

    Bytes bank;
    std::vector<Chunk> chunks;
};

TEST_F(DumpTest, ShowsTheTreeAndItsRecords) {
    const RunResult r = dump();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* expected : {"FFFF @0 length ", "  CPRT @8 length 5\n", "      text \"Test\"\n",
                                 "recordId 0701/0000, name \"bank.dat\", ", "  ENVP @", "    WAVE @",
                                 "keys 0 to 60, sample 1, 8-bit, bit 1, loop copy (0x07)", "keys 61 to 255, sample 2",
                                 "point 0 (attack): level 255, rate 63 (scale 0, step 63)",
                                 "envelopeRef.recordCode 0x0501", "checks: the bank is consistent\n"}) {
        EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
    }
}

TEST_F(DumpTest, JsonForScripts) {
    const RunResult r = dump({"--json", "bank.fff"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("\"consistent\": true"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"lowKey\": 61"), std::string::npos) << r.output;
    if (std::system("command -v python3 >/dev/null 2>&1") == 0) {
        writeText(at("dump.json"), r.output);
        EXPECT_EQ(std::system(("python3 -m json.tool '" + at("dump.json") + "' >/dev/null").c_str()), 0) << r.output;
    }
}

TEST_F(DumpTest, TruncatedBank) {
    bank.resize(prog(1).offset + 20);
    xibuild::writeFile(at("bank.fff"), bank);
    expectProblem("0: FFFF length " + std::to_string(chunks[0].length) + " overruns its parent by " +
                  std::to_string(chunks[0].length + 8 - bank.size()) + " bytes");
}

TEST_F(DumpTest, LengthThatOverruns) {
    const Chunk& ptch = prog(0).children.at(0);
    putLength(ptch.offset, 400);
    expectProblem(std::to_string(ptch.offset) + ": PTCH length 400 overruns its parent by " +
                  std::to_string(400 - (prog(0).offset + 8 + prog(0).length - ptch.offset - 8)) + " bytes");
}

TEST_F(DumpTest, WavePastTheEndOfItsDatFile) {
    Bytes dat = readFile(at("bank.dat"));
    dat.resize(dat.size() - 30);  // the last wave's block loses its end
    xibuild::writeFile(at("bank.dat"), dat);
    const Chunk& lastWave = prog(1).children.back();
    const std::uint32_t start = le32(bank, lastWave.contentOffset() + 8);
    const std::uint32_t size = le32(bank, lastWave.contentOffset() + 4);
    expectProblem(std::to_string(lastWave.offset) + ": WAVE block " + std::to_string(start) + " to " +
                  std::to_string(start + size) + " reaches past the end of bank.dat (" + std::to_string(dat.size()) +
                  " bytes)");
}

TEST_F(DumpTest, MissingDatFile) {
    std::filesystem::remove(at("bank.dat"));
    expectProblem(std::to_string(chunks[0].children[1].offset) + ": DATA names \"bank.dat\", which is not beside the bank");
}

TEST_F(DumpTest, WaveCountAndKeyRanges) {
    const Chunk& layer = prog(1).children.at(1);
    bank[layer.contentOffset() + 4] = 3;
    const Chunk& secondWave = prog(1).children.at(3);
    bank[secondWave.contentOffset() + 29] = 70;  // low key: 61 to 69 are left without a wave
    xibuild::writeFile(at("bank.fff"), bank);
    expectProblem(std::to_string(layer.offset) + ": LAYR wave count 3 but 2 WAVE chunks follow it");
    expectProblem(std::to_string(secondWave.offset) + ": keys 61 to 69 have no wave");
}

TEST_F(DumpTest, UnreadableBank) {
    const RunResult r = dump({"missing.fff"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.output, "fenwaro-dump: ERROR: open failed: missing.fff: No such file or directory\n");
}

}  // namespace

namespace {

TEST_F(DumpTest, ReferencesToRecordsThatAreNotThere) {
    const Chunk& envp = chunks[0].children.at(2);
    bank[envp.contentOffset() + 2] = 99;  // the first instrument's envelope now has another program
    const Chunk& wave = prog(0).children.at(2);
    bank[wave.contentOffset() + 33] = 0x05;  // dataRef 0705: a section that does not exist
    xibuild::writeFile(at("bank.fff"), bank);
    expectProblem(std::to_string(prog(0).children.at(1).offset) + ": LAYR envelopeRef 0501/0000 names no ENVP record");
    expectProblem(std::to_string(wave.offset) + ": WAVE dataRef 0705/0000 names no DATA chunk");
}

}  // namespace
