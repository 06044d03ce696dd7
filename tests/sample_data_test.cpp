#include <gtest/gtest.h>

#include "bank/wave_records.h"
#include "test_support.h"
#include "samples/sample_data.h"
#include "xibuild/xi_builder.h"

using namespace fenwaro;
using namespace testing_support;

namespace {

// Runs one sample's data through writeSampleData into a ".dat" file whose
// header is the given bank text; returns everything after the header.
class SampleDataTest : public ::testing::Test {
protected:
    Bytes convert(const Bytes& xiData, std::int32_t length, std::uint8_t type, std::int32_t loopStart = 0,
                  std::int32_t loopLength = 0, const std::string& bankText = "ABC") {
        f.createOutputs();
        xibuild::writeFile(f.dir / "in.xi", xiData);
        f.state.xiFile = ByteFile::openForReading(f.files, f.dir / "in.xi", "in.xi");
        f.state.instrumentFileName = "in.xi";
        f.state.bankText = bankText;
        writeDatHeader(f.state);
        SampleNode node;
        node.length = length;
        node.loopStart = loopStart;
        node.loopLength = loopLength;
        node.sampleType = type;
        writeSampleData(f.state, node, static_cast<std::int32_t>(f.state.datFile.position()), waveFormatOf(node));
        EXPECT_EQ(f.state.datFile.position(), f.state.datFile.size());
        const Bytes dat = readFile(f.dir / "bank.dat");
        return slice(dat, bankText.size() + 1, dat.size() - bankText.size() - 1);
    }
    static Bytes withZeros(Bytes b, std::size_t zeros = 8) {
        b.insert(b.end(), zeros, 0);
        return b;
    }
    StateFixture f;
};

TEST_F(SampleDataTest, DatHeaderIsTheBankTextAndAnEndMark) {
    f.createOutputs();
    writeDatHeader(f.state);
    EXPECT_EQ(readFile(f.dir / "bank.dat"), hexBytes("1A"));
    f.createOutputs();
    f.state.bankText = "Nine char";
    writeDatHeader(f.state);
    EXPECT_EQ(readFile(f.dir / "bank.dat"), Bytes({'N', 'i', 'n', 'e', ' ', 'c', 'h', 'a', 'r', 0x1A}));
}

TEST_F(SampleDataTest, DecodesDeltas) {
    EXPECT_EQ(convert(hexBytes("01 01 01 FE"), 4, 0x00), withZeros(hexBytes("01 02 03 01")));
    EXPECT_EQ(convert(hexBytes("00 01 00 01 00 FF"), 6, 0x10), withZeros(hexBytes("00 01 00 02 00 01")));
    // An odd last byte of 16-bit data stays as it was read.
    EXPECT_EQ(convert(hexBytes("01 00 01 00 01 00 7E"), 7, 0x10), withZeros(hexBytes("01 00 02 00 03 00 7E")));
}

TEST_F(SampleDataTest, RunningSumCarriesAcrossBuffers) {
    const Bytes block8 = convert(Bytes(5049, 1), 5049, 0x00);
    ASSERT_EQ(block8.size(), 5049u + 8);
    EXPECT_EQ(block8[5047], static_cast<std::uint8_t>(5048));
    EXPECT_EQ(block8[5048], static_cast<std::uint8_t>(5049));

    Bytes deltas16;
    for (int i = 0; i < 5050; ++i) deltas16.insert(deltas16.end(), {0x03, 0x00});
    const Bytes block16 = convert(deltas16, 10100, 0x10);
    EXPECT_EQ(le16(block16, 2 * 5048), static_cast<std::uint16_t>(3 * 5049));
    EXPECT_EQ(le16(block16, 2 * 5049), static_cast<std::uint16_t>(3 * 5050));
}

TEST_F(SampleDataTest, TailsByLoop) {
    const Bytes data = xibuild::deltas8({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
    const Bytes values = hexBytes("0A 14 1E 28 32 3C 46 50 5A 64 6E 78");
    auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Loop fields that stop short of the end: data and padding only.
    EXPECT_EQ(convert(data, 12, 0x01, 2, 5), withZeros(values));
    // Loop fields over the whole sample of one that does not loop: its 8 bytes are silence.
    EXPECT_EQ(convert(data, 12, 0x00, 0, 12), withZeros(join(values, Bytes(8, 0))));
    // A forward loop of 3 bytes at the end: those 3 bytes again.
    EXPECT_EQ(convert(data, 12, 0x01, 9, 3), withZeros(join(values, hexBytes("64 6E 78"))));
    // Bidirectional: c0..c7, then c6..c0 and the last data byte d.
    EXPECT_EQ(convert(data, 12, 0x02, 4, 8),
              withZeros(join(values, hexBytes("32 3C 46 50 5A 64 6E 78  6E 64 5A 50 46 3C 32 78"))));
    // Negative loop fields that still add up to the length build no tail.
    EXPECT_EQ(convert(data, 12, 0x02, -4, 16), withZeros(values));
}

TEST_F(SampleDataTest, BidirectionalSixteenBitTail) {
    const Bytes data = xibuild::deltas16({0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666});
    const Bytes block = convert(data, 12, 0x12, 4, 8);  // loop samples C0..C3 = 3333..6666, D = 6666
    EXPECT_EQ(slice(block, 12, 16), hexBytes("33 33 44 44 55 55 66 66  55 55 44 44 33 33 66 66"));
    EXPECT_EQ(block.size(), 12u + 8 + 8 + 8);
}

TEST_F(SampleDataTest, ShortBidirectionalSampleReadsZerosBeforeTheFileStart) {
    // ".dat" = 1A d0 d1 | copy d0 d1 | the mirrored tail reaches 4 bytes before the file's start.
    const Bytes block = convert(hexBytes("05 01"), 2, 0x02, 0, 2, "");
    EXPECT_EQ(block, withZeros(hexBytes("05 06 05 06  05 06 05 1A 00 00 00 00")));
}

TEST_F(SampleDataTest, MissingEightBitDataStops) {
    try {
        convert(Bytes(10, 1), 20, 0x00);
        FAIL() << "no stop";
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.exitCode(), exitStoppedWithoutResult);
    }
    EXPECT_EQ(f.output(), "ERROR: Sample data is missing. \n      in.xi won't be succesfully converted!\n");
    EXPECT_EQ(readFile(f.dir / "bank.dat").size(), 4u);  // the header only
}

TEST_F(SampleDataTest, MissingSixteenBitDataKeepsTheBlockWhole) {
    Bytes deltas;
    for (int i = 0; i < 7500; ++i) deltas.insert(deltas.end(), {0x01, 0x00});
    const Bytes block = convert(deltas, 20000, 0x11, 0, 20000);
    EXPECT_EQ(f.output(), "ERROR: Sample data is missing. \n      in.xi won't be succesfully converted!\n");
    // What arrived is decoded, the rest is silence, and the tail follows as for a whole sample.
    ASSERT_EQ(block.size(), 20000u + 8 + 8);
    EXPECT_EQ(le16(block, 2 * 5047), 5048);
    EXPECT_EQ(le16(block, 2 * 7499), 7500);
    EXPECT_EQ(le16(block, 2 * 7500), 0);
    EXPECT_EQ(slice(block, 20000, 8), slice(block, 0, 8));
}

// Completing the sample would carry the file past its limit: the complete
// blocks are kept, the incomplete one and the tails are not, and the run stops.
TEST_F(SampleDataTest, MissingSixteenBitDataPastTheLimitStops) {
    const Bytes deltas(15000, 0x01);  // one whole block of 10,096 bytes and part of the next
    const std::pair<std::int32_t, std::size_t> cases[] = {
        {200'000'000, 10096},                                  // a small file claiming 200 MB
        {static_cast<std::int32_t>(datFileSizeLimit) - 4 + 2, 10096},  // 2 bytes past the limit
    };
    for (auto [length, kept] : cases) {
        try {
            convert(deltas, length, 0x10);
            FAIL() << "no stop for length " << length;
        } catch (const Stop& stop) {
            EXPECT_EQ(stop.exitCode(), exitStoppedWithoutResult);
        }
        EXPECT_EQ(f.output(), "ERROR: Sample data is missing. \n      in.xi won't be succesfully converted!\n");
        EXPECT_EQ(readFile(f.dir / "bank.dat").size(), 4 + kept) << length;
        f.out.str("");
    }
    // Exactly up to the limit (header of 4 bytes included), silence still completes it.
    const Bytes block = convert(deltas, static_cast<std::int32_t>(datFileSizeLimit) - 4, 0x10);
    EXPECT_EQ(block.size(), static_cast<std::size_t>(datFileSizeLimit) - 4 + 8);
}

}  // namespace

namespace {

// The plain running sum, one value at a time.
Bytes referenceDecode(const Bytes& deltas, bool sixteenBit) {
    Bytes out = deltas;
    if (sixteenBit) {
        std::uint16_t s = 0;
        for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
            s = static_cast<std::uint16_t>(s + (out[i] | (out[i + 1] << 8)));
            out[i] = static_cast<std::uint8_t>(s);
            out[i + 1] = static_cast<std::uint8_t>(s >> 8);
        }
    } else {
        std::uint8_t s = 0;
        for (auto& b : out) b = s = static_cast<std::uint8_t>(s + b);
    }
    return out;
}

TEST(DecodeDeltas, MatchesTheRunningSumForAnyLengthAndSplit) {
    std::uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 33u, 100u, 1001u}) {
        Bytes deltas(length);
        for (auto& b : deltas) b = static_cast<std::uint8_t>(next() >> 24);
        for (bool sixteenBit : {false, true}) {
            // Blocks of even size, as the conversion buffer gives them, split at a random point.
            const std::size_t split = length == 0 ? 0 : (next() % length) & ~std::size_t{1};
            Bytes data = deltas;
            if (sixteenBit) {
                std::uint16_t sum = 0;
                fenwaro::decodeDeltas16(data.data(), split, sum);
                fenwaro::decodeDeltas16(data.data() + split, length - split, sum);
            } else {
                std::uint8_t sum = 0;
                fenwaro::decodeDeltas8(data.data(), split, sum);
                fenwaro::decodeDeltas8(data.data() + split, length - split, sum);
            }
            EXPECT_EQ(data, referenceDecode(deltas, sixteenBit)) << length << (sixteenBit ? " 16-bit" : " 8-bit");
        }
    }
}

TEST(ReadAhead, ServesReadsAsTheFileHoldsThem) {
    TempDir dir;
    Bytes content(1000);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 31);
    xibuild::writeFile(dir / "f", content);
    PosixFileSystem files;
    ByteFile file = ByteFile::openForReading(files, dir / "f", "f");
    file.enableReadAhead(64);
    Bytes got(300);
    file.seek(10);
    ASSERT_EQ(file.read(got.data(), 5), 5u);            // through the buffer
    EXPECT_EQ(slice(got, 0, 5), slice(content, 10, 5));
    ASSERT_EQ(file.read(got.data(), 100), 100u);        // larger than the buffer: straight from the file
    EXPECT_EQ(slice(got, 0, 100), slice(content, 15, 100));
    file.seek(990);
    EXPECT_EQ(file.read(got.data(), 20), 10u);          // short at the end of the file
    EXPECT_EQ(slice(got, 0, 10), slice(content, 990, 10));
    EXPECT_EQ(file.position(), 1000);
    file.seek(2000);
    EXPECT_EQ(file.read(got.data(), 4), 0u);            // beyond the end
    file.seek(60);
    ASSERT_EQ(file.read(got.data(), 8), 8u);            // across a refill
    EXPECT_EQ(slice(got, 0, 8), slice(content, 60, 8));
}

}  // namespace
