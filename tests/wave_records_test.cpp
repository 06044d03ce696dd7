/*
 * Checks how a sample's tuning, length and loop, and an instrument's fadeout, become bank values,
 * and how the note map becomes key ranges and sample data. The first tests call the conversion
 * functions directly on single values. The later ones build an instrument, convert it whole and
 * read the wave records back as raw bytes, so they also pin the place of each field they read. A
 * record's data offset points into the .dat output, which starts with one header byte, so both
 * outputs are checked together.
 */
#include <gtest/gtest.h>

#include <limits>

#include "bank/wave_records.h"
#include "instrument_fixture.h"

using namespace fenwaro;
using namespace testing_support;

namespace {

// The data is delta coded, so equal bytes of 1 decode to a rising ramp. The count is in bytes,
// also for a 16-bit type.
xibuild::Sample plainSample(std::size_t bytes, std::uint8_t type = 0) {
    xibuild::Sample s;
    s.data.assign(bytes, 1);
    s.type = type;
    return s;
}

TEST(PitchRatio, KnownNotes) {
    EXPECT_EQ(pitchRatioOf(0, 0), 1412722);
    EXPECT_EQ(pitchRatioOf(12, 0), 706361);
    // An octave down doubles the ratio before rounding: 2825443 is one less than twice the rounded
    // 1412722, so doubling an already rounded ratio would fail here.
    EXPECT_EQ(pitchRatioOf(-12, 0), 2825443);
    // Finetune counts 128 steps to a semitone, so 64 is half a semitone up and -128 in the next
    // line a whole one down.
    EXPECT_EQ(pitchRatioOf(0, 64), 1372504);
    EXPECT_EQ(pitchRatioOf(0, -128), 1496727);
}

TEST(PitchRatio, EveryNoteAndFinetuneIsDefinedAndFallsWithTheNote) {
    for (int finetune = -128; finetune <= 127; ++finetune) {
        std::int64_t previous = std::numeric_limits<std::int64_t>::max();
        for (int note = -128; note <= 127; ++note) {
            const std::int32_t ratio = pitchRatioOf(static_cast<std::int16_t>(note), static_cast<std::int16_t>(finetune));
            ASSERT_GT(ratio, 0);
            // Equal neighbours are allowed because the lowest notes all end at the field's largest
            // value.
            ASSERT_LE(ratio, previous) << note << " " << finetune;
            previous = ratio;
        }
    }
    // The lowest notes no longer fit the field and keep its largest value.
    EXPECT_EQ(pitchRatioOf(-128, -128), std::numeric_limits<std::int32_t>::max());
    // 125 semitones down gives about 1.93 billion, still below the limit of 2147483647, so the cap
    // must not set in this early.
    EXPECT_LT(pitchRatioOf(-125, 0), std::numeric_limits<std::int32_t>::max());
}

TEST(FadeoutLevel, ScalesToSevenBits) {
    // 256 / 65536 x 127 = 0.496 rounds to 0, but a fadeout of 1 to 258 still
    // fades: at the slowest level, 1. 774 gives 1.4998, 775 gives 1.5019.
    const std::pair<std::uint16_t, std::uint8_t> table[] = {{0, 0},   {1, 1},   {256, 1},     {258, 1},    {259, 1},
                                                            {512, 1}, {774, 1}, {775, 2},     {32768, 64}, {65535, 127}};
    // Only a fadeout of 0 may give level 0. Halves round up: 32768 gives exactly 63.5 and becomes
    // 64.
    for (auto [fadeout, level] : table) EXPECT_EQ(fadeoutLevelOf(fadeout), level) << fadeout;
}

// The first four fields are the input, with length and loop in bytes; the other four are the
// expected record fields.
struct SampleFieldsCase {
    std::int32_t length;
    std::int32_t loopStart;
    std::int32_t loopLength;
    std::uint8_t type;
    std::int32_t waveSize;
    std::int32_t loopStartPos;
    std::int32_t loopEndPos;
    std::uint8_t waveFormat;
};

// waveSize is the length in frames plus 8 for 8-bit data or 4 for 16-bit. Loop positions count
// sixteenths of a frame: 8-bit byte 100 gives 1600, 16-bit byte 200 also 1600. Without a loop the
// end is the last frame of the enlarged wave, (1008 - 1) x 16 = 16112. An odd 16-bit start of 201
// gives 1608, while its end, byte 801, drops to the whole frame 400 and gives 6400.
TEST(WaveFields, SizesLoopsAndFormats) {
    const SampleFieldsCase table[] = {
        {1000, 0, 0, 0x00, 1008, 0, 16112, 0x07},     // 8-bit, no loop
        {1000, 100, 300, 0x01, 1008, 1600, 6400, 0x0F},  // 8-bit forward
        {1000, 100, 300, 0x02, 1008, 1600, 6400, 0x1F},  // 8-bit bidirectional
        {1000, 100, 300, 0x03, 1008, 1600, 6400, 0x1F},  // both loop bits count as bidirectional
        {1000, 0, 0, 0x10, 504, 0, 8048, 0x06},       // 16-bit, no loop
        {1000, 200, 600, 0x11, 504, 1600, 6400, 0x0E},   // 16-bit forward
        {1000, 201, 600, 0x11, 504, 1608, 6400, 0x0E},   // odd loop start keeps its half sample
        {1000, 200, 600, 0x12, 504, 1600, 6400, 0x1E},   // 16-bit bidirectional
        {1000, 0, 0, 0x0C, 1008, 0, 16112, 0x07},     // type bits other than 0, 1 and 4 are ignored
        {-50, 0, 0, 0x00, 8, 0, 112, 0x07},           // a negative length holds no data
    };
    for (const SampleFieldsCase& c : table) {
        SampleNode node;
        node.length = c.length;
        node.loopStart = c.loopStart;
        node.loopLength = c.loopLength;
        node.sampleType = c.type;
        WaveRecord record;
        fillSampleFields(record, node);
        EXPECT_EQ(record.waveSize, c.waveSize) << c.length << " type " << int{c.type};
        EXPECT_EQ(record.loopStartPos, c.loopStartPos) << c.length << " type " << int{c.type};
        EXPECT_EQ(record.loopEndPos, c.loopEndPos) << c.length << " type " << int{c.type};
        EXPECT_EQ(record.waveFormat, c.waveFormat) << c.length << " type " << int{c.type};
    }
}

// runs and runSamples go in step, and keys holds the lowest and highest key of each expected
// record, in record order.
struct KeyRangeCase {
    const char* what;
    std::vector<std::pair<int, int>> runs;  // note runs, one per sample number in turn
    std::vector<std::uint8_t> runSamples;
    std::vector<std::pair<int, int>> keys;
};

// Note n lands on key n + 11, so a run ending at note 48 ends at key 59. The first range is
// stretched down to key 0 and the last up to 255, which leaves no key without a wave.
TEST(WaveRecords, KeyRangesCoverTheKeyboard) {
    const KeyRangeCase table[] = {
        {"one sample", {{1, 96}}, {0}, {{0, 255}}},
        {"halves", {{1, 48}, {49, 96}}, {0, 1}, {{0, 59}, {60, 255}}},
        {"last note apart", {{1, 95}, {96, 96}}, {0, 1}, {{0, 106}, {107, 255}}},
        {"A B A", {{1, 32}, {33, 64}, {65, 96}}, {0, 1, 0}, {{0, 43}, {44, 75}, {76, 255}}},
    };
    for (const KeyRangeCase& c : table) {
        xibuild::Instrument instrument;
        instrument.samples = {plainSample(100), plainSample(50)};
        for (std::size_t i = 0; i < c.runs.size(); ++i)
            xibuild::mapNotes(instrument, c.runs[i].first, c.runs[i].second, c.runSamples[i]);
        const ConvertedInstrument out = convertInstrument(instrument, 2, 4);
        const auto waves = waveRecordsOf(out.bank);
        ASSERT_EQ(waves.size(), c.keys.size()) << c.what;
        for (std::size_t i = 0; i < waves.size(); ++i) {
            EXPECT_EQ(waves[i].at(29), c.keys[i].first) << c.what << " range " << i;
            EXPECT_EQ(waves[i].at(30), c.keys[i].second) << c.what << " range " << i;
            // The low byte numbers samples from 1, while runSamples counts from 0.
            EXPECT_EQ(le16(waves[i], 0), 0x0401 + c.runSamples[i]) << c.what;
            EXPECT_EQ(le16(waves[i], 2), 0x0204) << c.what;
        }
        // Each used sample's block once: its data and 8 zero bytes, as its loop fields do not reach its end.
        std::size_t expectedDat = 1;
        // A sample counts once however many ranges use it: A B A expects 1 + 108 + 58 = 167 bytes,
        // not a second 108 for the last range.
        for (std::uint8_t s : {std::uint8_t{0}, std::uint8_t{1}}) {
            bool used = false;
            for (std::uint8_t r : c.runSamples) used = used || r == s;
            if (used) expectedDat += (s == 0 ? 100 : 50) + 8;
        }
        EXPECT_EQ(out.dat.size(), expectedDat) << c.what;
    }
}

TEST(WaveRecords, SecondRangeOfASampleSharesItsBlock) {
    xibuild::Instrument instrument;
    instrument.samples = {plainSample(100), plainSample(50)};
    // Notes outside 33 to 64 stay on the first sample, which gives it two ranges around the second
    // sample's one.
    xibuild::mapNotes(instrument, 33, 64, 1);
    const ConvertedInstrument out = convertInstrument(instrument);
    const auto waves = waveRecordsOf(out.bank);
    ASSERT_EQ(waves.size(), 3u);
    EXPECT_EQ(le32(waves[0], 8), 1u);              // right after the ".dat" header byte
    EXPECT_EQ(le32(waves[1], 8), 1u + 100 + 8);    // after sample 1's block
    EXPECT_EQ(le32(waves[2], 8), le32(waves[0], 8));
    EXPECT_EQ(le16(waves[2], 0), 0x0401);
    EXPECT_EQ(out.dat.size(), 1u + (100 + 8) + (50 + 8));
}

TEST(WaveRecords, DataOffsetSkipsEarlierSamples) {
    xibuild::Instrument instrument;
    // No note plays this sample, so its 5000 bytes must be passed over when the second one's data
    // is read and must not reach the .dat output.
    xibuild::Sample first = plainSample(5000);
    xibuild::Sample second;
    second.data = {5, 1, 1};  // decodes to 5 6 7
    second.loopLength = 3;    // loop fields reach the end of a sample that does not loop: 3 zero bytes
    instrument.samples = {first, second};
    xibuild::mapNotes(instrument, 1, 96, 1);
    const ConvertedInstrument out = convertInstrument(instrument);
    // 3 decoded bytes, 3 zeros for the loop fields and 8 zeros of tail make 14.
    EXPECT_EQ(slice(out.dat, 1, out.dat.size() - 1), hexBytes("05 06 07 00 00 00 00 00 00 00 00 00 00 00"));
}

TEST(WaveRecords, ProgramChunkLengthAndDataRef) {
    xibuild::Instrument instrument;
    instrument.samples = {plainSample(10), plainSample(10)};
    xibuild::mapNotes(instrument, 49, 96, 1);
    const ConvertedInstrument out = convertInstrument(instrument, 0, 0, 2);
    const auto chunks = parseChunks(out.bank);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].id, "ENVP");
    EXPECT_EQ(chunks[1].id, "PROG");
    // Each key range adds a record of 45 bytes to the 88 others, so two ranges make 178.
    EXPECT_EQ(chunks[1].length, 88u + 45 * 2);
    for (const Bytes& wave : waveRecordsOf(out.bank)) {
        EXPECT_EQ(le16(wave, 33), 0x0702);
        EXPECT_EQ(le16(wave, 35), 0);
    }
}

// A note mapped to a missing sample still gets a wave record and a block of its own, so the
// keyboard stays covered and the conversion goes on with a note to the user.
TEST(WaveRecords, NotesWithoutASamplePlaySilence) {
    xibuild::Instrument instrument;
    instrument.samples = {plainSample(20)};
    xibuild::mapNotes(instrument, 61, 96, 7);  // sample 7 does not exist
    const ConvertedInstrument out = convertInstrument(instrument);
    EXPECT_EQ(out.output, "NOTE: in.xi: notes without a sample will be silent.\n");
    const auto waves = waveRecordsOf(out.bank);
    ASSERT_EQ(waves.size(), 2u);
    EXPECT_EQ(le16(waves[1], 0), 0x0400);   // still a wave, of no sample
    EXPECT_EQ(le32(waves[1], 4), 8u);       // only the tail allowance
    // The silent block has its own place, at 29, right after the real sample's 28 bytes and the
    // header byte.
    EXPECT_EQ(le32(waves[1], 8), 1u + 20 + 8);
    EXPECT_EQ(le32(waves[1], 24), 1412722u);
    EXPECT_EQ(waves[1].at(31), 0x07);
    EXPECT_EQ(out.dat.size(), 1u + (20 + 8) + 8);  // the silent block is 8 zero bytes
}

}  // namespace
