/*
 * Checks readXiInstrument against XI images built in memory. A test describes an instrument, turns
 * it into bytes, sometimes cuts those bytes short, and passes them to the fixture, which writes
 * them to disk, opens the file and runs the reader. What was read is then looked up in the shared
 * state, or the stop is compared by exit code and message. GoogleTest makes a new fixture for each
 * test, but several reads inside one test work on the same state.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "xi/xi_reader.h"
#include "xibuild/xi_builder.h"

using namespace fenwaro;
using namespace testing_support;

namespace {

class XiReaderTest : public ::testing::Test {
protected:
    // The file has to be written before it is opened. The two names serve different messages: the
    // printed corruption error shows in.xi, while the messages of a stop show XI\in.xi.
    void read(const Bytes& xi) {
        xibuild::writeFile(f.dir / "in.xi", xi);
        f.state.instrumentFileName = "in.xi";
        f.state.xiFile = ByteFile::openForReading(f.files, f.dir / "in.xi", "XI\\in.xi");
        readXiInstrument(f.state);
    }
    // The exit code and message of a read that stops.
    std::pair<int, std::string> readStops(const Bytes& xi) {
        try {
            read(xi);
        } catch (const Stop& stop) {
            return {stop.exitCode(), stop.message()};
        }
        // A read that completes gives -1 and a text, so a missing stop fails the comparison with
        // both values visible.
        return {-1, "no stop"};
    }
    StateFixture f;
};

// Uses extreme signed values, such as finetune -128 and relativeNote 127, so that a field read
// with the wrong sign or from the wrong place shows up.
TEST_F(XiReaderTest, HeaderFieldsAndSamples) {
    xibuild::Instrument in;
    xibuild::mapNotes(in, 50, 96, 1);
    in.volumeEnvelope = {{0, 64}, {300, 2}};
    in.volumeSustainPoint = 1;
    in.volumeType = 3;
    in.volumeFadeout = 0x1234;
    xibuild::Sample a;
    a.length = 1000;
    a.loopStart = -2;
    a.loopLength = 77;
    a.finetune = -128;
    a.relativeNote = 127;
    a.type = 0x12;
    a.volume = 40;
    a.panning = 200;
    xibuild::Sample b;
    b.length = 0;
    b.finetune = -1;
    b.relativeNote = 0;
    in.samples = {a, b};
    read(xibuild::build(in));

    const InstrumentHeader& h = f.state.instrumentHeader;
    // Notes 50 to 96 were mapped to sample 1, so 49 and 50 check both sides of the boundary. These
    // numbers count samples from 0, whereas sampleIndex below counts from 1.
    EXPECT_EQ(h.sampleOfNote(49), 0);
    EXPECT_EQ(h.sampleOfNote(50), 1);
    EXPECT_EQ(h.volumeEnvelope[1].tick, 300);
    EXPECT_EQ(h.volumeEnvelope[1].value, 2);
    EXPECT_EQ(h.volumePointCount, 2);
    EXPECT_EQ(h.volumeSustainPoint, 1);
    EXPECT_EQ(h.volumeType, 3);
    EXPECT_EQ(h.volumeFadeout, 0x1234);
    ASSERT_EQ(f.state.sampleCount, 2);
    // Asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(f.state.sampleList.size(), 2u);
    const SampleNode& s = f.state.sampleList[0];
    EXPECT_EQ(s.length, 1000);
    EXPECT_EQ(s.loopStart, 0);    // -2, taken into the sample
    EXPECT_EQ(s.loopLength, 76);  // 77, in whole 16-bit samples
    EXPECT_EQ(s.volume, 40);
    EXPECT_EQ(s.finetune, -128);
    EXPECT_EQ(s.sampleType, 0x12);
    EXPECT_EQ(s.panning, 200);
    EXPECT_EQ(s.relativeNote, 127);
    EXPECT_EQ(s.sampleIndex, 1);
    EXPECT_FALSE(s.dataWritten);
    EXPECT_EQ(f.state.sampleList[1].finetune, -1);
    EXPECT_EQ(f.state.sampleList[1].sampleIndex, 2);
    // The two headers take 40 bytes each after the first 298, so the reader must halt at 378,
    // where sample data would begin.
    EXPECT_EQ(f.state.xiFile.position(), 298 + 80);
}

TEST_F(XiReaderTest, NoSamples) {
    Bytes xi = xibuild::build(xibuild::Instrument{});
    read(xi);
    EXPECT_EQ(f.state.sampleCount, 0);
    EXPECT_TRUE(f.state.sampleList.empty());
    EXPECT_EQ(f.state.xiFile.position(), 298);
}

// The file ends at 355, yet the position must come out as 378: the 23 unused bytes of the last
// header are passed over without being read.
TEST_F(XiReaderTest, HeaderPassedOverBytesNeedNotBeThere) {
    xibuild::Instrument in;
    in.samples.resize(2);
    Bytes xi = xibuild::build(in);
    xi.resize(298 + 40 + 17);  // ends right after the used bytes of the last header
    read(xi);
    EXPECT_EQ(f.state.sampleList.size(), 2u);
    EXPECT_EQ(f.state.xiFile.position(), 298 + 80);
}

TEST_F(XiReaderTest, TooShortFiles) {
    Bytes xi = xibuild::build(xibuild::Instrument{});
    // One byte decides which error is given: 273 bytes print the corruption error and stop with an
    // empty message, while 274 get past that check and fail later as a read error.
    xi.resize(273);
    EXPECT_EQ(readStops(xi), std::make_pair(exitStoppedWithoutResult, std::string()));
    EXPECT_EQ(f.output(), "ERROR: in.xi is corrupted!\n");

    xi.resize(274);
    EXPECT_EQ(readStops(xi),
              std::make_pair(exitFileOperationFailed, std::string("ERROR: read failed: XI\\in.xi: the file ends inside the sample count")));

    xibuild::Instrument in;
    in.samples.resize(3);
    xi = xibuild::build(in);
    // Two whole headers and 16 bytes of the third, one fewer than the 17 that are used. The
    // message counts samples from 1.
    xi.resize(298 + 80 + 16);
    EXPECT_EQ(readStops(xi), std::make_pair(exitFileOperationFailed,
                                            std::string("ERROR: read failed: XI\\in.xi: the file ends inside the header of sample 3")));
}

// Loop fields are taken as the tracker takes them on loading; well-formed ones stay.
TEST_F(XiReaderTest, LoopFieldsAreClampedIntoTheSample) {
    struct Case {
        std::int32_t length, loopStart, loopLength;
        std::uint8_t type;
        std::int32_t wantStart, wantLength;
        std::uint8_t wantType;
    };
    const Case cases[] = {
        {1000, 200, 600, 0x01, 200, 600, 0x01},    // well-formed, unchanged
        {1000, 900, 500, 0x01, 900, 100, 0x01},    // would loop into the next sample
        {1000, -50, 300, 0x02, 0, 300, 0x02},      // negative start
        {1000, 300, -1, 0x01, 300, 0, 0x00},       // negative length: no loop
        {1000, 1200, 10, 0x01, 1000, 0, 0x00},     // start past the end
        {1000, 400, 0, 0x02, 400, 0, 0x00},        // length 0 is no loop
        {1000, 0x7FFFFFF0, 0x7FFFFFF0, 0x01, 1000, 0, 0x00},  // values that would wrap
        {1000, 201, 600, 0x11, 200, 600, 0x11},    // 16-bit: whole samples
        {1000, 201, 799, 0x12, 200, 798, 0x12},
        {-10, 5, 5, 0x01, 0, 0, 0x00},             // no data, no loop
        {1000, 900, 500, 0x00, 900, 100, 0x00},    // not looping: clamped all the same
    };
    for (const Case& c : cases) {
        xibuild::Instrument in;
        xibuild::Sample s;
        s.length = c.length;
        s.loopStart = c.loopStart;
        s.loopLength = c.loopLength;
        s.type = c.type;
        in.samples = {s};
        // All cases go through one fixture, so entry 0 is the current case only because a new read
        // replaces the list of the previous one.
        read(xibuild::build(in));
        const SampleNode& node = f.state.sampleList.at(0);
        EXPECT_EQ(node.loopStart, c.wantStart) << c.length << " " << c.loopStart << " " << c.loopLength;
        EXPECT_EQ(node.loopLength, c.wantLength) << c.length << " " << c.loopStart << " " << c.loopLength;
        EXPECT_EQ(node.sampleType, c.wantType) << c.length << " " << c.loopStart << " " << c.loopLength;
    }
}

// 255 samples must be accepted with the last index at 255, and one more must stop the read.
TEST_F(XiReaderTest, SampleCountLimit) {
    xibuild::Instrument in;
    in.samples.resize(255);
    read(xibuild::build(in));
    EXPECT_EQ(f.state.sampleList.back().sampleIndex, 255);

    in.samples.resize(256);
    EXPECT_EQ(readStops(xibuild::build(in)),
              std::make_pair(exitUnsupportedInput,
                             std::string("ERROR: XI\\in.xi has 256 samples, more than the 255 an instrument can hold!")));
}

}  // namespace
