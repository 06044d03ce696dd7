// One bank of three instruments of different kinds, converted by the real
// binary, checked field by field against values worked out by hand.

#include "cli_support.h"

using namespace testing_support;

namespace {

struct Wave {
    std::uint16_t recordCode;
    std::int32_t waveSize;
    std::int32_t dataStart;
    std::int32_t loopStartPos;
    std::int32_t loopEndPos;
    std::int32_t pitchRatio;
    std::uint8_t fadeoutLevel;
    std::uint8_t lowKey;
    std::uint8_t highKey;
    std::uint8_t waveFormat;
};

void expectWave(const Bytes& bank, const Chunk& chunk, std::uint16_t instrumentCode, const Wave& w) {
    ASSERT_EQ(chunk.id, "WAVE");
    ASSERT_EQ(chunk.length, 37u);
    const Bytes r = slice(bank, chunk.contentOffset(), 37);
    EXPECT_EQ(le16(r, 0), w.recordCode);
    EXPECT_EQ(le16(r, 2), instrumentCode);
    EXPECT_EQ(static_cast<std::int32_t>(le32(r, 4)), w.waveSize);
    EXPECT_EQ(static_cast<std::int32_t>(le32(r, 8)), w.dataStart);
    EXPECT_EQ(static_cast<std::int32_t>(le32(r, 12)), w.loopStartPos);
    EXPECT_EQ(static_cast<std::int32_t>(le32(r, 16)), w.loopEndPos);
    EXPECT_EQ(le32(r, 20), 0u);
    EXPECT_EQ(static_cast<std::int32_t>(le32(r, 24)), w.pitchRatio);
    EXPECT_EQ(r[28], w.fadeoutLevel);
    EXPECT_EQ(r[29], w.lowKey);
    EXPECT_EQ(r[30], w.highKey);
    EXPECT_EQ(r[31], w.waveFormat);
    EXPECT_EQ(r[32], 0);
    EXPECT_EQ(slice(r, 33, 4), hexBytes("01 07 00 00"));
}

class GoldenBankTest : public CliTest {
protected:
    void SetUp() override {
        // 8-bit forward loop over the last 4 of 10 bytes, an octave up, envelope off.
        xibuild::Instrument organ;
        xibuild::Sample tone;
        tone.data = xibuild::deltas8({10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
        tone.type = 0x01;
        tone.loopStart = 6;
        tone.loopLength = 4;
        tone.relativeNote = 12;
        organ.samples.push_back(tone);
        organ.volumeFadeout = 512;
        writeXi("organ.xi", organ);

        // 16-bit bidirectional loop over its last 4 samples, envelope with sustain.
        xibuild::Instrument pad;
        xibuild::Sample wave;
        wave.data = xibuild::deltas16({0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000});
        wave.type = 0x12;
        wave.loopStart = 4;
        wave.loopLength = 8;
        wave.finetune = -128;
        pad.samples.push_back(wave);
        // The release fades for 980 ticks (19.6 s), slower than the slowest rate.
        pad.volumeEnvelope = {{0, 0}, {8, 64}, {20, 48}, {1000, 0}};
        pad.volumeSustainPoint = 2;
        pad.volumeType = 0x03;
        pad.volumeFadeout = 32768;
        writeXi("pad.xi", pad);

        // Three 8-bit samples over the keyboard.
        xibuild::Instrument kit;
        const std::vector<std::vector<std::uint8_t>> drums = {{1, 2, 3, 4}, {9, 8, 7, 6, 5, 4}, {200, 100}};
        const std::int8_t notes[] = {0, -12, 12};
        for (std::size_t i = 0; i < drums.size(); ++i) {
            xibuild::Sample drum;
            drum.data = xibuild::deltas8(drums[i]);
            drum.relativeNote = notes[i];
            kit.samples.push_back(drum);
        }
        xibuild::mapNotes(kit, 25, 60, 1);
        xibuild::mapNotes(kit, 61, 96, 2);
        writeXi("kit.xi", kit);

        writeIni("10 organ.xi\r\n20 pad.xi\r\n30 kit.xi\r\n", "Bank=Gold\r\nDir=xi\\ \r\nMidi bank=3\r\n");
        const RunResult r = run({"test.ini", "gold"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        expectConsistentBank("gold.fff");
        bank = readFile(at("gold.fff"));
        dat = readFile(at("gold.dat"));
    }
    Bytes bank;
    Bytes dat;
};

TEST_F(GoldenBankTest, DatFileBlocks) {
    const Bytes expected = hexBytes(
        "47 6F 6C 64 1A"                                         // "Gold" and the end mark
        " 0A 14 1E 28 32 3C 46 50 5A 64  46 50 5A 64  00 00 00 00 00 00 00 00"  // organ at 5
        " 00 10 00 20 00 30 00 40 00 50 00 60  00 30 00 40 00 50 00 60"         // pad at 27
        " 00 50 00 40 00 30 00 60  00 00 00 00 00 00 00 00"
        " 01 02 03 04  00 00 00 00 00 00 00 00"                  // kit sample 1 at 63
        " 09 08 07 06 05 04  00 00 00 00 00 00 00 00"            // kit sample 2 at 75
        " C8 64  00 00 00 00 00 00 00 00");                      // kit sample 3 at 89
    EXPECT_EQ(dat, expected);
}

TEST_F(GoldenBankTest, BankRecords) {
    ASSERT_EQ(bank.size(), 663u);
    const auto top = parseChunks(bank);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].length, 655u);
    const auto& s = top[0].children;
    ASSERT_EQ(s.size(), 8u);
    const char* ids[] = {"CPRT", "DATA", "ENVP", "PROG", "ENVP", "PROG", "ENVP", "PROG"};
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].id, ids[i]) << i;
    EXPECT_EQ(slice(bank, s[0].contentOffset(), s[0].length), Bytes({'G', 'o', 'l', 'd', 0}));
    EXPECT_EQ(slice(bank, s[1].contentOffset(), s[1].length),
              Bytes({1, 7, 0, 0, 'g', 'o', 'l', 'd', '.', 'd', 'a', 't', 0}));

    // Organ: program 10 of bank 3.
    EXPECT_EQ(slice(bank, s[2].contentOffset(), s[2].length),
              hexBytes("01 05 09 02 01 00 02 02 01 00 00 00 FF 00 3F 00 01 00 FF 00 FF 00 3F 00"));
    ASSERT_EQ(s[3].length, 88u + 45);
    EXPECT_EQ(slice(bank, s[3].contentOffset(), 8), hexBytes("09 01 09 02 01 00 00 00"));
    EXPECT_EQ(s[3].children[1].id, "LAYR");
    EXPECT_EQ(bank.at(s[3].children[1].contentOffset() + 4), 1);
    expectWave(bank, s[3].children[2], 0x0209, {0x0401, 18, 5, 96, 160, 706361, 1, 0, 255, 0x0F});

    // Pad: four points, sustain at point 2, rates 211 and 195; the release,
    // 191.25 levels over 980 ticks, is 0.118 steps at scale 3: the slowest rate, 193.
    EXPECT_EQ(slice(bank, s[4].contentOffset(), s[4].length),
              hexBytes("01 05 13 02 01 00 02 02  03 00 01 00 00 00 00 00 C1 00 FF 00"
                       "  00 00 3F 00  FF 00 D3 00  BF 00 C3 00  00 00 C1 00"));
    expectWave(bank, s[5].children[2], 0x0213, {0x0401, 10, 27, 32, 96, 1496727, 64, 0, 255, 0x1E});

    // Kit: three key ranges, each with its own sample.
    ASSERT_EQ(s[7].length, 88u + 3 * 45);
    EXPECT_EQ(bank.at(s[6].contentOffset() + 4), 1);                   // the envelope's one record
    EXPECT_EQ(bank.at(s[7].children[1].contentOffset() + 4), 3);       // rangeCount in the layer
    EXPECT_EQ(slice(bank, s[7].children[1].contentOffset() + 36, 4), hexBytes("01 05 1D 02"));
    expectWave(bank, s[7].children[2], 0x021D, {0x0401, 12, 63, 0, 176, 1412722, 0, 0, 35, 0x07});
    expectWave(bank, s[7].children[3], 0x021D, {0x0402, 14, 75, 0, 208, 2825443, 0, 36, 71, 0x07});
    expectWave(bank, s[7].children[4], 0x021D, {0x0403, 10, 89, 0, 144, 706361, 0, 72, 255, 0x07});
}

}  // namespace
