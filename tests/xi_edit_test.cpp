// The studio editor's XI edits: a file written back without a change is the
// file read, and each edit lands in the fields the converter reads, in bytes
// where the file counts bytes and inside the tracker's ranges.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "edit/xi_edit.h"
#include "xibuild/xi_builder.h"

namespace {

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fenwaro::XiEdit editOf(const std::vector<std::uint8_t>& bytes) {
    std::string failure;
    auto edit = fenwaro::XiEdit::read(bytes, failure);
    EXPECT_TRUE(edit) << failure;
    return *edit;
}

// Two 16-bit samples of 1000 frames (2000 bytes each), an envelope of three points.
std::vector<std::uint8_t> twoSamples() {
    xibuild::Instrument instrument;
    for (int i = 0; i < 2; ++i) {
        xibuild::Sample sample;
        sample.data.assign(2000, 1);
        sample.type = 0x11;
        sample.loopStart = 200;
        sample.loopLength = 1200;
        instrument.samples.push_back(sample);
    }
    instrument.volumeEnvelope = {{0, 64}, {10, 32}, {40, 0}};
    instrument.volumeType = 1;
    return xibuild::build(instrument);
}

TEST(XiEditTest, AFileWrittenBackUnchangedIsTheFileRead) {
    for (const char* name : {"organ.xi", "pad.xi", "kit.xi"}) {
        const auto bytes = fileBytes(std::string(FENWARO_SOURCE_DIR) + "/example/xi/" + name);
        ASSERT_GT(bytes.size(), 298u) << name;
        EXPECT_EQ(editOf(bytes).bytes(), bytes) << name;
    }
    // Sample data cut short stays cut where it was.
    auto cut = twoSamples();
    cut.resize(cut.size() - 500);
    EXPECT_EQ(editOf(cut).bytes(), cut);
}

TEST(XiEditTest, AFileThatEndsInsideItsHeadersIsNotEdited) {
    auto bytes = twoSamples();
    bytes.resize(298 + 40 + 10);
    std::string failure;
    EXPECT_FALSE(fenwaro::XiEdit::read(bytes, failure));
    EXPECT_EQ(failure, "the file ends inside its sample headers");
}

TEST(XiEditTest, LoopsInFramesLandAsBytesInsideTheSample) {
    struct Case {
        fenwaro::LoopKind kind;
        int start, length;
        std::int32_t startBytes, lengthBytes;
        std::uint8_t type;
    };
    // 16-bit frames are two bytes; a loop stays inside the 1000 frames and holds one frame at least.
    for (const Case& c : {Case{fenwaro::LoopKind::bidirectional, 300, 500, 600, 1000, 0x12}, Case{fenwaro::LoopKind::forward, 900, 400, 1800, 200, 0x11},
                          Case{fenwaro::LoopKind::forward, -5, 0, 0, 2, 0x11}, Case{fenwaro::LoopKind::none, 2000, 7, 1998, 2, 0x10}}) {
        auto edit = editOf(twoSamples());
        ASSERT_TRUE(edit.setLoop(1, c.kind, c.start, c.length));
        const auto& header = edit.file().samples[1].header;
        EXPECT_EQ(header.loopStart, c.startBytes) << c.start;
        EXPECT_EQ(header.loopLength, c.lengthBytes) << c.start;
        EXPECT_EQ(header.sampleType, c.type) << c.start;
        // The other sample keeps its loop.
        EXPECT_EQ(edit.file().samples[0].header.loopStart, 200);
    }
    auto edit = editOf(twoSamples());
    EXPECT_FALSE(edit.setLoop(2, fenwaro::LoopKind::forward, 0, 10));
}

TEST(XiEditTest, EnvelopePointsStayBetweenTheirNeighboursAndInTheVolumeRange) {
    struct Case {
        int point, tick, value;
        std::uint16_t wantTick, wantValue;
    };
    for (const Case& c : {Case{1, 25, 50, 25, 50}, Case{1, 60, 70, 39, 64}, Case{1, 0, -3, 1, 0}, Case{0, 9, 20, 0, 20}, Case{2, 999, 5, 999, 5}}) {
        auto edit = editOf(twoSamples());
        ASSERT_TRUE(edit.setEnvelopePoint(c.point, c.tick, c.value));
        const auto& point = edit.file().header.volumeEnvelope[static_cast<std::size_t>(c.point)];
        EXPECT_EQ(point.tick, c.wantTick) << c.point << " " << c.tick;
        EXPECT_EQ(point.value, c.wantValue) << c.point << " " << c.value;
    }
    auto edit = editOf(twoSamples());
    EXPECT_FALSE(edit.setEnvelopePoint(3, 50, 10));
}

TEST(XiEditTest, TheZeroCrossingNearestAFrameIsWhereTheSignChanges) {
    // Values 10, 5, -3, -8, 2, 7: the sign changes at frames 2 and 4; of two as near, the earlier.
    xibuild::Instrument instrument;
    xibuild::Sample sample;
    sample.data = fenwaro::deltaCode8({10, 5, 253, 248, 2, 7});
    instrument.samples.push_back(sample);
    const auto edit = editOf(xibuild::build(instrument));
    for (const auto& [frame, nearest] : {std::pair{0, 2}, {2, 2}, {3, 2}, {4, 4}, {5, 4}}) EXPECT_EQ(edit.zeroCrossingNear(0, frame), nearest) << frame;
    // A wave that never crosses keeps the frame.
    sample.data = fenwaro::deltaCode8({1, 2, 3});
    instrument.samples = {sample};
    EXPECT_EQ(editOf(xibuild::build(instrument)).zeroCrossingNear(0, 1), 1);
}

TEST(XiEditTest, ARateIsTheBanksPitchRatioAtTheKey) {
    // pitchRatio 1412722 (relative note 0, finetune 0) and 706361 (relative note 12) at key 60, 261.6256 Hz:
    // 44100 x 261.6256 x 1024 / pitchRatio, the tracker's 8,363 frames a second at C-4 and twice that.
    auto edit = editOf(twoSamples());
    EXPECT_NEAR(edit.playedRate(0, 60), 8362.9985, 0.001);
    EXPECT_NEAR(edit.playedRate(0, 72), 2 * 8362.9985, 0.002);
    ASSERT_TRUE(edit.setTuning(1, 12, 0));
    EXPECT_NEAR(edit.playedRate(1, 60), 16725.9969, 0.001);
}

TEST(XiEditTest, TheDescriptionIsJsonOfTheFieldsInFrames) {
    xibuild::Instrument instrument;
    instrument.name = "Caf\xe9 \"8\" \\";
    xibuild::Sample sample;
    sample.data.assign(20, 0);
    sample.type = 0x12;  // 16-bit, ping-pong
    sample.loopStart = 4;
    sample.loopLength = 12;
    sample.relativeNote = -3;
    sample.finetune = -20;
    instrument.samples = {sample};
    instrument.volumeEnvelope = {{0, 64}, {7, 9}};
    instrument.volumeType = 3;
    instrument.volumeSustainPoint = 1;
    instrument.volumeFadeout = 512;
    instrument.sampleMap[95] = 1;
    const std::string text = editOf(xibuild::build(instrument)).describe();
    // Latin-1 as \u escapes, quotes and backslashes escaped; the loop in frames (two bytes each).
    const std::string head = "{\"name\":\"Caf\\u00e9 \\\"8\\\" \\\\\",\"samples\":[{\"name\":\"sample\",\"frames\":10,\"bits\":16,\"loop\":2,"
                             "\"loopStart\":2,\"loopLength\":6,\"relativeNote\":-3,\"finetune\":-20,\"volume\":64}],";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\"envelope\":{\"on\":true,\"sustainOn\":true,\"sustain\":1,\"points\":[[0,64],[7,9]]},\"fadeout\":512,\"map\":[0,0,"),
              std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 6), ",0,1]}");
}

TEST(XiEditTest, TuningFadeoutAndNoteMapKeepTheTrackersRanges) {
    auto edit = editOf(twoSamples());
    ASSERT_TRUE(edit.setTuning(0, -100, 200));
    EXPECT_EQ(edit.file().samples[0].header.relativeNote, -96);
    EXPECT_EQ(edit.file().samples[0].header.finetune, 127);
    edit.setFadeout(5000);
    EXPECT_EQ(edit.file().header.volumeFadeout, 0xfff);
    EXPECT_TRUE(edit.setSampleOfNote(96, 1));
    EXPECT_EQ(edit.file().header.sampleMap[95], 1);
    EXPECT_FALSE(edit.setSampleOfNote(97, 1));
    EXPECT_FALSE(edit.setSampleOfNote(1, 2));
    edit.setEnvelope(false, true, 9);
    EXPECT_EQ(edit.file().header.volumeType, 0x02);
    EXPECT_EQ(edit.file().header.volumeSustainPoint, 2);
}

}  // namespace
