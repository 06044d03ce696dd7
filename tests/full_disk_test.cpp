// Runs the real binary under a file size limit, so that a chosen write of the
// bank or ".dat" file comes out short as on a full disk.

#include "cli_support.h"
#include "full_disk_rules.h"

using namespace testing_support;

namespace {

// Every byte position of a chunk length field in the bank.
std::vector<bool> lengthFieldMask(const Bytes& bank) {
    std::vector<bool> mask(bank.size(), false);
    for (const Chunk& c : allChunks(parseChunks(bank))) {
        for (std::size_t i = 4; i < 8; ++i) mask[c.offset + i] = true;
    }
    return mask;
}

// The first chunk with the id, searched depth first.
Chunk find(const std::vector<Chunk>& chunks, const std::string& id) {
    for (const Chunk& c : allChunks(chunks)) {
        if (c.id == id) return c;
    }
    throw std::runtime_error("no " + id + " chunk");
}

class FullDiskTest : public CliTest {
protected:
    void SetUp() override {
        xibuild::Instrument instrument = smallInstrument();
        instrument.volumeEnvelope = {{0, 64}, {10, 0}};
        instrument.volumeType = 1;
        writeXi("piano.xi", instrument);
        writeIni("1 piano.xi\r\n");
        const RunResult r = run();
        ASSERT_EQ(r.exitCode, 0) << r.output;
        fullBank = readFile(at("bank.fff"));
        fullDat = readFile(at("bank.dat"));
        chunks = parseChunks(fullBank);
        removeBank();
    }
    RunResult runLimited(rlim_t limit) { return runFenwaro(dir.path(), {"test.ini", "bank"}, {}, limit); }

    // What the stopped run wrote is what the full run wrote, but for length
    // fields that the stop left at zero.
    void expectPrefixOfFullRun() {
        const Bytes bank = readFile(at("bank.fff"));
        ASSERT_LE(bank.size(), fullBank.size());
        const std::vector<bool> mask = lengthFieldMask(fullBank);
        for (std::size_t i = 0; i < bank.size(); ++i) {
            if (mask[i] && bank[i] == 0) continue;
            ASSERT_EQ(bank[i], fullBank[i]) << "bank byte " << i;
        }
        const Bytes dat = readFile(at("bank.dat"));
        ASSERT_LE(dat.size(), fullDat.size());
        EXPECT_EQ(dat, slice(fullDat, 0, dat.size()));
    }

    Bytes fullBank;
    Bytes fullDat;
    std::vector<Chunk> chunks;
};

TEST_F(FullDiskTest, EachRecordWriteStopsWithItsOwnLine) {
    const std::string banner = testing_support::banner + "Creating: bank.fff  Midi Bank: 1 \"Test\"\n" + progress("piano.xi", 1);
    const std::string noRoom = "Not enought diskspace to continue process.\n";
    struct Cut {
        const char* what;
        std::size_t limit;
        std::string lines;
    };
    const std::size_t envp = find(chunks, "ENVP").contentOffset();
    const Cut cuts[] = {
        {"program header", find(chunks, "PROG").contentOffset() + 4, "ERROR: Out of HD space!\n"},
        {"patch record", find(chunks, "PTCH").contentOffset() + 10, "Error: Out of HD space!\n"},
        {"layer record", find(chunks, "LAYR").contentOffset() + 1, "Error: Out of HD space!\n"},
        {"wave record", find(chunks, "WAVE").contentOffset() + 36, "Error: Out of HD space!\n"},
        // Every full-disk line ends the run: a chunk left behind a short write
        // would swallow or cut its neighbours.
        {"patch chunk id", find(chunks, "PTCH").offset + 2, noRoom},
        {"layer length field", find(chunks, "LAYR").offset + 6, noRoom},
        {"envelope head", envp + 3, "Error: Out of HD space!\n"},
        {"envelope points", envp + 10, "2Error: Out of HD space!\n"},
    };
    for (const Cut& cut : cuts) {
        removeBank();
        const RunResult r = runLimited(cut.limit);
        EXPECT_EQ(r.exitCode, fullDiskExitCode) << cut.what;
        EXPECT_EQ(r.output, banner + cut.lines) << cut.what;
        EXPECT_EQ(readFile(at("bank.fff")).size(), cut.limit) << cut.what;
        expectPrefixOfFullRun();
    }
}

TEST_F(FullDiskTest, EnvelopeLeftOpenByAShortWriteKeepsItsZeroLength) {
    const Chunk envp = find(chunks, "ENVP");
    runLimited(envp.contentOffset() + 10);
    const Bytes bank = readFile(at("bank.fff"));
    EXPECT_EQ(le32(bank, envp.offset + 4), 0u);
}

TEST_F(FullDiskTest, DatFileWrites) {
    removeBank();
    RunResult r = runLimited(3);  // inside the ".dat" header "Test" 0x1A
    EXPECT_EQ(r.exitCode, fullDiskExitCode);
    EXPECT_TRUE(r.output.ends_with("Creating: bank.fff  Midi Bank: 1 \"Test\"\nERROR: Out of HD space!\n")) << r.output;
    EXPECT_EQ(readFile(at("bank.fff")).size(), 0u);

    // A larger sample, so that its data reaches the limit before the bank does.
    xibuild::Instrument instrument;
    xibuild::Sample sample;
    sample.data.assign(3000, 1);
    instrument.samples.push_back(sample);
    writeXi("piano.xi", instrument);
    removeBank();
    r = runLimited(1000);
    EXPECT_EQ(r.exitCode, fullDiskExitCode);
    EXPECT_TRUE(r.output.ends_with(progress("piano.xi", 1) + "ERROR: Out of HD space!\n")) << r.output;
    EXPECT_EQ(readFile(at("bank.dat")).size(), 1000u);
}

}  // namespace
