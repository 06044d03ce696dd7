/*
 * Checks the arithmetic and byte layout of an instrument's volume envelope record. The first tests
 * call the rounding, rate, level and key range functions directly, with tables of worked values
 * and, for rates, a second calculation in doubles. The fixture tests then fill an instrument
 * header in the shared state, let writeEnvelopeRecord() write it, and read bank.fff back to
 * compare the chunk's content. A parameterized test covers headers outside the limits, which must
 * raise Stop and leave the output empty.
 */
#include <gtest/gtest.h>

#include "bank/envelope_record.h"
#include "bank/extended_math.h"

#include <cmath>
#include "test_support.h"

using namespace fenwaro;
using namespace testing_support;

namespace {

// Builds the smallest envelope with a slope: its first point sits at tick 0, so ticks is also the
// length of the segment. Type 1 switches the envelope on without the sustain or loop bit.
InstrumentHeader twoPoints(std::uint16_t ticks, std::uint16_t from, std::uint16_t to) {
    InstrumentHeader h;
    h.volumeEnvelope[0] = {0, from};
    h.volumeEnvelope[1] = {ticks, to};
    h.volumePointCount = 2;
    h.volumeType = 1;
    return h;
}

TEST(RoundTo40Bits, KeepsFortySignificantBitsAndRoundsHalfAwayFromZero) {
    const long double oneUlp = std::ldexp(1.0L, -39);  // of a value in [1, 2)
    EXPECT_EQ(roundTo40Bits(1.0L + oneUlp), 1.0L + oneUlp);
    // This is an exact tie. Rounding half to even would give 1.0 here, so this line tells the two
    // rules apart, and the next one shows that negative values move away from zero as well.
    EXPECT_EQ(roundTo40Bits(1.0L + oneUlp / 2), 1.0L + oneUlp);
    EXPECT_EQ(roundTo40Bits(-(1.0L + oneUlp / 2)), -(1.0L + oneUlp));
    EXPECT_EQ(roundTo40Bits(1.0L + oneUlp / 4), 1.0L);
    EXPECT_EQ(roundTo40Bits(0.0L), 0.0L);
    EXPECT_NE(roundTo40Bits(0.02L), 0.02L);  // 0.02 needs more than 40 bits
    EXPECT_EQ(roundTo40Bits(roundTo40Bits(0.02L)), roundTo40Bits(0.02L));
}

TEST(RoundHalfEven, GoesToTheEvenNeighbour) {
    EXPECT_EQ(roundHalfEven(63.5L), 64.0L);
    EXPECT_EQ(roundHalfEven(62.5L), 62.0L);
    EXPECT_EQ(roundHalfEven(127.5L), 128.0L);
    // 18.5034 is the step of a full change over one tick: 255 / 882 samples x 64. It becomes 19,
    // and with scale 2 gives the rate 2 x 64 + 19 = 147 expected below.
    EXPECT_EQ(roundHalfEven(18.5034L), 19.0L);
}

TEST(SegmentRate, FullChangeByTickCount) {
    // 148 and 149 ticks lie on either side of the slowest step. At scale 3 they give about 1.0002
    // and 0.993; the first rounds to step 1, the second is below the range and is held at the same
    // rate, 193.
    const std::pair<std::uint16_t, std::uint16_t> table[] = {{1, 147},  {2, 137},   {3, 241},  {4, 229},
                                                             {5, 222},  {10, 207},  {20, 199}, {50, 195},
                                                             {100, 193}, {148, 193}, {149, 193}, {65535, 193}};
    for (auto [ticks, rate] : table) {
        EXPECT_EQ(segmentRate(twoPoints(ticks, 64, 0), 0, 1), rate) << ticks << " ticks";
        EXPECT_EQ(segmentRate(twoPoints(ticks, 0, 64), 0, 1), rate) << ticks << " ticks rising";
    }
}

TEST(SegmentRate, SmallChangesAndSpansWithoutLength) {
    EXPECT_EQ(segmentRate(twoPoints(7, 40, 40), 0, 1), 0);
    // One volume unit is 255 / 64 = 3.98 levels; over 882 samples and times 512 that is 2.31, so
    // step 2 at scale 3: 192 + 2.
    EXPECT_EQ(segmentRate(twoPoints(1, 10, 11), 0, 1), 194);
    EXPECT_EQ(segmentRate(twoPoints(3, 10, 11), 0, 1), 193);  // slower than the slowest rate
    EXPECT_EQ(segmentRate(twoPoints(32, 0, 16), 0, 1), 193);
    EXPECT_EQ(segmentRate(twoPoints(0, 0, 64), 0, 1), 0);  // both points on one tick
    EXPECT_EQ(segmentRate(twoPoints(5, 0, 64), 1, 1), 0);  // a point to itself
}

TEST(EnvelopeLevel, ScalesToByteRangeRoundingHalfToEven) {
    // A level is volume x 255 / 64, so 32 gives 127.5 and rounds to 128. 16448 is 257 x 64 and
    // gives exactly 65535, the largest level that fits 16 bits.
    const std::pair<std::uint16_t, std::uint16_t> table[] = {{0, 0},    {1, 4},    {16, 64},  {32, 128},
                                                             {48, 191}, {63, 251}, {64, 255}, {16448, 65535}};
    for (auto [volume, level] : table) EXPECT_EQ(envelopeLevel(volume), level) << volume;
}

TEST(CountKeyRanges, CountsRunsNotSamples) {
    InstrumentHeader h;
    EXPECT_EQ(countKeyRanges(h), 1);
    // Keys count from 1 and the map from 0. The block in the middle leaves sample 0 on both sides,
    // so two samples make three ranges.
    for (int n = 31; n <= 60; ++n) h.sampleMap[static_cast<std::size_t>(n - 1)] = 1;
    EXPECT_EQ(countKeyRanges(h), 3);
    for (std::size_t n = 0; n < 96; ++n) h.sampleMap[n] = static_cast<std::uint8_t>(n % 2);
    EXPECT_EQ(countKeyRanges(h), 96);
}

// The rate rule worked out independently in double precision, which the
// rule's own margins (no candidate within 1/6000 of 1.0, 63.0 or a half) make exact.
std::uint16_t rateByDoubles(int ticks, int from, int to) {
    if (ticks == 0) return 0;
    const double change = std::fabs(to / 64.0 * 255.0 - from / 64.0 * 255.0);
    // Scales are tried from the finest down, since neighbouring scales overlap and the first fit
    // keeps the most precision. A full change over 3 ticks gives 49.34 at scale 3, hence 192 + 49
    // = 241; over 1 tick it gives 148 there, too large, and falls to scale 2.
    for (int k = 3; k >= 0; --k) {
        const double step = change / (ticks / 50.0 * 44100.0) * std::pow(8.0, k);
        if (step >= 1.0 && step <= 63.0) return static_cast<std::uint16_t>(k * 64 + std::nearbyint(step));
    }
    // Slower than scale 3, step 1: that slowest rate; too steep, or no change: 0.
    return change > 0 && change / (ticks / 50.0 * 44100.0) * 512.0 < 1.0 ? 193 : 0;
}

TEST(RateArithmetic, EveryVolumePairOverASpreadOfSpansAgreesWithTheRule) {
    const std::uint16_t spans[] = {0, 1, 2, 3, 7, 50, 148, 149, 1000, 65535};
    for (std::uint16_t from = 0; from <= 64; ++from)
        for (std::uint16_t to = 0; to <= 64; ++to)
            for (std::uint16_t ticks : spans)
                ASSERT_EQ(segmentRate(twoPoints(ticks, from, to), 0, 1), rateByDoubles(ticks, from, to))
                    << from << " to " << to << " over " << ticks << " ticks";
    // The change is 65535 levels in 882 samples, about 74.3 per sample, which exceeds 63 even at
    // scale 0.
    EXPECT_EQ(segmentRate(twoPoints(1, 0, 16448), 0, 1), 0);  // far too steep for any multiplier
}

class EnvelopeRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        f.createOutputs();
        f.state.xiFile = ByteFile::create(f.files, f.dir / "in.xi", "in.xi");
        // The bank and program numbers differ so that swapping them would show; they appear as the
        // bytes 04 02 in the expected records.
        f.state.bankNumber = 2;
        f.state.programNumber = 4;
    }
    // Returns the content after the 8-byte chunk header. The size check also requires that the
    // chunk fill the whole file, so a test may write only one record per set of outputs. The
    // checks are EXPECT because ASSERT macros can't be used in a function that returns a value.
    Bytes envpContent() {
        const Bytes b = readFile(f.dir / "bank.fff");
        EXPECT_EQ(slice(b, 0, 4), Bytes({'E', 'N', 'V', 'P'}));
        EXPECT_EQ(le32(b, 4) + 8, b.size());
        return slice(b, 8, b.size() - 8);
    }
    StateFixture f;
};

TEST_F(EnvelopeRecordTest, EnvelopeOffIsConstant) {
    InstrumentHeader& h = f.state.instrumentHeader;
    h.volumeType = 0x06;  // sustain and loop bits without the envelope
    // 200 points and sustain point 99 would be refused in an active envelope; with bit 0 clear
    // they must be ignored.
    h.volumePointCount = 200;
    h.volumeSustainPoint = 99;
    for (int n = 49; n <= 96; ++n) h.sampleMap[static_cast<std::size_t>(n - 1)] = 1;
    writeEnvelopeRecord(f.state);
    EXPECT_EQ(f.state.rangeCount, 2);
    EXPECT_EQ(envpContent(), hexBytes("01 05 04 02 01 00 02 02 01 00 00 00 FF 00 3F 00 01 00 FF 00 FF 00 3F 00"));
}

TEST_F(EnvelopeRecordTest, TwoPointsWithSustain) {
    // Only the sustain bit (2) changes the mode byte: type 5 adds the loop bit and still gives the
    // same record as type 1.
    const std::pair<std::uint8_t, const char*> byVolumeType[] = {{3, "02"}, {1, "01"}, {5, "01"}};
    for (auto [volumeType, mode] : byVolumeType) {
        // The framework has already called SetUp() once; each pass needs its outputs created again
        // because envpContent() accepts a file with one chunk only.
        SetUp();
        f.state.instrumentHeader = twoPoints(10, 64, 0);
        f.state.instrumentHeader.volumeType = volumeType;
        writeEnvelopeRecord(f.state);
        EXPECT_EQ(envpContent(), hexBytes(std::string("01 05 04 02 01 00 ") + mode +
                                          " 02 01 00 01 00 00 00 00 00 CF 00 FF 00 FF 00 3F 00 00 00 CF 00"))
            << "volumeType " << int{volumeType};
    }
}

TEST_F(EnvelopeRecordTest, SixPointsSplitAtTheSustainPoint) {
    InstrumentHeader& h = f.state.instrumentHeader;
    const XiEnvelopePoint points[] = {{0, 0}, {4, 64}, {10, 48}, {20, 32}, {30, 16}, {60, 0}};
    for (std::size_t i = 0; i < 6; ++i) h.volumeEnvelope[i] = points[i];
    h.volumePointCount = 6;
    // The sustain point counts from 0 and belongs to the attack part, so points 0 to 2 are attack
    // and 3 to 5 release.
    h.volumeSustainPoint = 2;
    h.volumeType = 1;
    writeEnvelopeRecord(f.state);
    const Bytes c = envpContent();
    // Fatal on a mismatch, because the reads below use fixed offsets: 20 bytes, then a level and a
    // rate of 2 bytes each per point.
    ASSERT_EQ(c.size(), 20u + 4 * 6);
    EXPECT_EQ(c[6], 1);              // sustainMode
    EXPECT_EQ(le16(c, 8), 3);        // attackPointCount
    EXPECT_EQ(le16(c, 10), 3);       // releasePointCount
    EXPECT_EQ(le16(c, 12), 0);       // flatLevel
    EXPECT_EQ(le16(c, 14), 0);       // flatRate
    // 48 to 0 over 50 ticks: 191.25 / 44100 x 512 = 2.22 per step, scale 3
    EXPECT_EQ(le16(c, 16), 194);
    const std::uint16_t levels[] = {0, 255, 191, 128, 64, 0};
    // Worked by hand: 255 over 4 ticks gives 37.0 at scale 3 (229); 63.75 over
    // 6, 10, 10 and 30 ticks gives 6.17, 3.70, 3.70 and 1.23 (198, 196, 196, 193).
    const std::uint16_t rates[] = {63, 229, 198, 196, 196, 193};
    for (std::size_t j = 0; j < 6; ++j) {
        EXPECT_EQ(le16(c, 20 + 4 * j), levels[j]) << j;
        EXPECT_EQ(le16(c, 22 + 4 * j), rates[j]) << j;
    }
}

TEST_F(EnvelopeRecordTest, OnePointEnvelopeHasNoRates) {
    InstrumentHeader& h = f.state.instrumentHeader;
    h.volumeEnvelope[0] = {0, 32};
    h.volumePointCount = 1;
    h.volumeType = 3;
    writeEnvelopeRecord(f.state);
    // The level 80 hex is 128, from volume 32. With no point after the sustain point, the release
    // count and the rate at offset 16 are both 0.
    EXPECT_EQ(envpContent(), hexBytes("01 05 04 02 01 00 02 02 01 00 00 00 00 00 00 00 00 00 FF 00 80 00 3F 00"));
}

struct LimitCase {
    const char* what;
    std::uint8_t count;
    std::uint8_t sustain;
    std::uint16_t secondTick;
    std::uint16_t secondValue;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LimitCase; without it a failing case would be printed as raw bytes.
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.what;
}

class EnvelopeLimitsTest : public EnvelopeRecordTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(EnvelopeLimitsTest, StopsBeforeTheChunkIsBegun) {
    const LimitCase& c = GetParam();
    InstrumentHeader& h = f.state.instrumentHeader;
    // The sustain bit is clear here, yet a sustain point past the end must still be refused.
    h.volumeType = 1;
    h.volumePointCount = c.count;
    h.volumeSustainPoint = c.sustain;
    h.volumeEnvelope[0] = {10, 0};
    h.volumeEnvelope[1] = {c.secondTick, c.secondValue};
    try {
        writeEnvelopeRecord(f.state);
        // FAIL() returns from the test, so the check of the file size below runs only after a Stop
        // was caught.
        FAIL() << c.what << " was accepted";
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.exitCode(), exitUnsupportedInput);
        EXPECT_EQ(stop.message(), std::string("ERROR: in.xi: volume envelope ") + c.message) << c.what;
    }
    EXPECT_EQ(readFile(f.dir / "bank.fff").size(), 0u) << c.what;
}

// The first point is at tick 10, which makes 5 a step backwards. With no points, sustain point 0
// is out of range too, so the expected message also fixes that the count is checked first. A
// volume of 16449 would scale to about 65539, beyond 16 bits.
INSTANTIATE_TEST_SUITE_P(
    OutOfLimits, EnvelopeLimitsTest,
    ::testing::Values(LimitCase{"no points", 0, 0, 20, 0, "has 0 points, not 1 to 12!"},
                      LimitCase{"13 points", 13, 0, 20, 0, "has 13 points, not 1 to 12!"},
                      LimitCase{"sustain past the end", 2, 2, 20, 0, "sustain point 2 is not one of its 2 points!"},
                      LimitCase{"ticks backwards", 2, 0, 5, 0, "point 1 lies before the point ahead of it!"},
                      LimitCase{"value too large", 2, 0, 20, 16449, "point 1 has the volume 16449, above 16448!"}));

}  // namespace
