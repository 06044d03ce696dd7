/*
 * Checks byte for byte what the bank writers put into bank.fff: the program header with its patch
 * and layer records, and the sections that enclose a bank's chunks. Each of those tests sets up
 * the state of a StateFixture, calls the writers in file order, then reads the file back and
 * compares it with literal bytes or with the parsed chunk tree. The record codec is tested apart
 * from any file, by encoding a wave record and decoding it again.
 */
#include <gtest/gtest.h>

#include "bank/bank_layout.h"
#include "bank/chunk_writer.h"
#include "bank/program_records.h"
#include "format/records.h"
#include "test_support.h"

using namespace fenwaro;
using namespace testing_support;

namespace {

// Expected bytes are hex text. The patch and layer strings hold only the chunk contents, since the
// test checks the two chunk heads itself; the program header has no head of its own.
struct RecordCase {
    std::uint8_t bank;
    std::uint8_t program;
    std::uint8_t ranges;
    const char* programHeader;
    const char* patch;
    const char* layer;
};

// GoogleTest calls this to describe a failing case. The int conversions matter because a
// std::uint8_t would be streamed as a character.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << "bank " << int{c.bank} << " program " << int{c.program};
}

class ProgramRecordsTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ProgramRecordsTest, RecordsAreByteExact) {
    const RecordCase& c = GetParam();
    StateFixture f;
    f.createOutputs();
    f.state.bankNumber = c.bank;
    f.state.programNumber = c.program;
    f.state.rangeCount = c.ranges;
    writeProgramHeader(f.state);
    writePatchRecord(f.state);
    writeLayerRecord(f.state);

    const Bytes b = readFile(f.dir / "bank.fff");
    // 8 bytes of program header, then a PTCH chunk of 8 + 20 and a LAYR chunk of 8 + 44, 88 in
    // all.
    ASSERT_EQ(b.size(), 8u + 28u + 52u);
    EXPECT_EQ(slice(b, 0, 8), hexBytes(c.programHeader));
    EXPECT_EQ(slice(b, 8, 8), hexBytes("50 54 43 48 14 00 00 00"));
    EXPECT_EQ(slice(b, 16, 20), hexBytes(c.patch));
    EXPECT_EQ(slice(b, 36, 8), hexBytes("4C 41 59 52 2C 00 00 00"));
    EXPECT_EQ(slice(b, 44, 44), hexBytes(c.layer));
    // The patch and layer writers must leave no chunk open.
    EXPECT_TRUE(f.state.chunkStack.empty());
}

// The last case gives bank, program and range count different small values, so swapped bytes show:
// most codes hold program then bank (04 02), but bytes 14 and 15 of the patch hold bank then
// program (02 04). The range count appears only in the layer, as in 60 for 96.
INSTANTIATE_TEST_SUITE_P(
    EdgeValues, ProgramRecordsTest,
    ::testing::Values(
        RecordCase{0, 0, 1, "00 01 00 00 01 00 00 00", "00 02 00 00 01 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00",
                   "01 03 00 00 01 00 FF 00 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 04 45 01 "
                   "00 00 00 00 01 05 00 00 00 00 00 00"},
        RecordCase{255, 127, 96, "7F 01 7F FF 01 00 00 00",
                   "00 02 7F FF 01 00 01 00 00 00 00 00 00 00 FF 7F 00 00 00 00",
                   "01 03 7F FF 60 00 FF 00 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 04 45 01 "
                   "00 00 00 00 01 05 7F FF 00 00 00 00"},
        RecordCase{2, 4, 3, "04 01 04 02 01 00 00 00", "00 02 04 02 01 00 01 00 00 00 00 00 00 00 02 04 00 00 00 00",
                   "01 03 04 02 03 00 FF 00 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 04 45 01 "
                   "00 00 00 00 01 05 04 02 00 00 00 00"}));

TEST(RecordCodec, DecodeReadsBackWhatEncodeWrote) {
    WaveRecord wave;
    wave.recordCode = 0x0403;
    wave.instrumentCode = 0x0204;
    wave.waveSize = -5;
    wave.dataStart = 0x12345678;
    wave.pitchRatio = 1412722;
    wave.highKey = 255;
    wave.dataRefCode = 0x0702;
    const auto bytes = encodeRecord(wave);
    // The two 16-bit codes fill bytes 0 to 3, so the size starts at 4: -5 is FB FF FF FF in
    // little-endian two's complement.
    EXPECT_EQ(slice(Bytes(bytes.begin(), bytes.end()), 4, 8), hexBytes("FB FF FF FF 78 56 34 12"));
    const WaveRecord back = decodeRecord<WaveRecord>(bytes.data());
    EXPECT_EQ(encodeRecord(back), bytes);
    EXPECT_EQ(back.waveSize, -5);
    EXPECT_EQ(back.dataRefCode, 0x0702);
}

class SectionLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        f.createOutputs();
        f.state.bankText = "Demo bank";  // B = 9
        f.state.datName = "bank.dat";    // D = 8
    }
    StateFixture f;
};

TEST_F(SectionLayoutTest, SectionWithoutInstruments) {
    openSection(f.state);
    closeChunk(f.state, f.state.fffFile);
    const Bytes b = readFile(f.dir / "bank.fff");
    // With B = 9 and D = 8: FFFF head 8, CPRT 8 + 10, DATA 8 + 4 + 9, which makes 47. The FFFF
    // length leaves out its own head, hence 39.
    ASSERT_EQ(b.size(), 9u + 8u + 30u);
    const auto chunks = parseChunks(b);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].id, "FFFF");
    EXPECT_EQ(chunks[0].length, 9u + 8u + 22u);
    ASSERT_EQ(chunks[0].children.size(), 2u);
    EXPECT_EQ(chunks[0].children[0].id, "CPRT");
    EXPECT_EQ(chunks[0].children[0].length, 10u);
    EXPECT_EQ(slice(b, chunks[0].children[0].contentOffset(), 10), Bytes({'D', 'e', 'm', 'o', ' ', 'b', 'a', 'n', 'k', 0}));
    EXPECT_EQ(chunks[0].children[1].id, "DATA");
    EXPECT_EQ(chunks[0].children[1].length, 13u);
    EXPECT_EQ(slice(b, chunks[0].children[1].contentOffset(), 13),
              Bytes({0x01, 0x07, 0, 0, 'b', 'a', 'n', 'k', '.', 'd', 'a', 't', 0}));
}

TEST_F(SectionLayoutTest, NextSectionClosesTheFirstAndNamesItsOwnDatFile) {
    openSection(f.state);
    // The number and name of the next .dat file must be set before startNextSection, which writes
    // them into the new DATA chunk.
    f.state.datFileNumber = 2;
    f.state.datName = "ban2.dat";
    startNextSection(f.state);
    f.state.datFileNumber = 3;
    f.state.datName = "ban3.dat";
    startNextSection(f.state);
    // Only the last section still needs closing here, as each startNextSection closed the one
    // before it.
    closeChunk(f.state, f.state.fffFile);

    const Bytes b = readFile(f.dir / "bank.fff");
    const auto chunks = parseChunks(b);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].length, 39u);
    EXPECT_EQ(chunks[1].offset, 47u);
    for (std::size_t section = 1; section < 3; ++section) {
        const Chunk& cprt = chunks[section].children.at(0);
        // Later sections don't repeat the bank text, though the state was given one: their CPRT
        // holds just the terminating zero.
        EXPECT_EQ(cprt.length, 1u);
        EXPECT_EQ(b.at(cprt.contentOffset()), 0);
        const Chunk& data = chunks[section].children.at(1);
        EXPECT_EQ(slice(b, data.contentOffset(), 4), Bytes({static_cast<std::uint8_t>(section + 1), 0x07, 0, 0}));
    }
    EXPECT_EQ(f.state.sectionNumber, 3);
}

}  // namespace
