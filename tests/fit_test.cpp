// fenwaro-import --fit: the size it takes, the sample memory it counts
// against the converter's own .dat files, and what it does to recordings the
// tests write with libsndfile, heard through the converter and fenwaro-play.

#include <sndfile.h>

#include <cmath>
#include <filesystem>

#include "format/xi_layout.h"
#include "import/sample_fit.h"
#include "resample/resampler.h"
#include "playback_fixture.h"
#include "rendered_wav.h"

using namespace testing_support;

namespace {

// One sample of an XI file as written: its header fields and its values.
struct WrittenSample {
    std::int32_t length = 0, loopStart = 0, loopLength = 0;
    std::uint8_t type = 0;
    std::vector<int> values;  // decoded from the deltas
};

std::vector<WrittenSample> samplesOf(const Bytes& xi) {
    std::vector<WrittenSample> out;
    const std::size_t count = le16(xi, fenwaro::xiSampleCountOffset);
    std::size_t data = fenwaro::xiFirstSampleHeader + count * fenwaro::xiSampleHeaderSize;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t h = fenwaro::xiFirstSampleHeader + i * fenwaro::xiSampleHeaderSize;
        WrittenSample s;
        s.length = static_cast<std::int32_t>(le32(xi, h));
        s.loopStart = static_cast<std::int32_t>(le32(xi, h + 4));
        s.loopLength = static_cast<std::int32_t>(le32(xi, h + 8));
        s.type = xi.at(h + 14);
        out.push_back(s);
    }
    for (WrittenSample& s : out) {
        const bool wide = (s.type & 0x10) != 0;
        int sum = 0;
        for (std::int32_t b = 0; b < s.length; b += wide ? 2 : 1) {
            if (wide) {
                sum = static_cast<std::int16_t>(sum + le16(xi, data + static_cast<std::size_t>(b)));
            } else {
                sum = static_cast<std::int8_t>(sum + xi.at(data + static_cast<std::size_t>(b)));
            }
            s.values.push_back(sum);
        }
        data += static_cast<std::size_t>(s.length);
    }
    return out;
}

// A mono 16-bit WAV of `values` at `rate`, with its root key and, when
// `loop` has length, a forward loop [first, second) in frames.
void writeWav(const std::string& path, int rate, const std::vector<double>& values, int rootKey,
              std::pair<int, int> loop = {0, 0}) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    SF_INSTRUMENT instrument{};
    instrument.basenote = static_cast<char>(rootKey);
    instrument.velocity_hi = 127;
    instrument.key_hi = 127;
    if (loop.second > loop.first) {
        instrument.loop_count = 1;
        instrument.loops[0].mode = SF_LOOP_FORWARD;
        instrument.loops[0].start = static_cast<unsigned>(loop.first);
        instrument.loops[0].end = static_cast<unsigned>(loop.second);
    }
    sf_command(f, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    sf_writef_double(f, values.data(), static_cast<sf_count_t>(values.size()));
    sf_close(f);
}

std::vector<double> sineWave(std::size_t frames, double period, double amplitude) {
    std::vector<double> v;
    for (std::size_t i = 0; i < frames; ++i) v.push_back(amplitude * std::sin(2 * pi * static_cast<double>(i) / period));
    return v;
}

// What needs no resampler: the size read from the command line, the sample memory counted.
class FitSizeTest : public CliTest {
protected:
    RunResult import(const std::vector<std::string>& args) { return runProgram(FENWARO_IMPORT_BINARY, dir.path(), args); }
    std::int64_t sizeOf(const std::string& name) const {
        return static_cast<std::int64_t>(std::filesystem::file_size(dir.path() / name));
    }
};

class FitTest : public FitSizeTest {
protected:
    void SetUp() override {
        if (!fenwaro::resamplerBuiltIn()) GTEST_SKIP() << "built without libsoxr";
    }
};

}  // namespace

// The sizes --fit takes: plain bytes, K and M of 1024 and 1024 * 1024, up to the 16 MB an InterWave addresses.
TEST(FitSize, ReadAsBytesKAndM) {
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases{
        {"8M", 8388608},   {"1536K", 1572864}, {"1536k", 1572864}, {"600000", 600000}, {"1", 1},
        {"16M", 16777216}, {"16384K", 16777216}, {"16777216", 16777216},
        {"0", {}},         {"0K", {}},         {"", {}},           {"K", {}},          {"16777217", {}},
        {"17M", {}},       {"16385K", {}},     {"8G", {}},         {"8 M", {}},        {"-1", {}},
        {"1.5M", {}},      {"M8", {}},         {"0x10", {}},       {"+8M", {}},        {"99999999999999999999", {}},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(fenwaro::cardMemoryOf(text), bytes) << '"' << text << '"';
}

// A build without libsoxr refuses --fit, saying why.
TEST(FitWithoutResampler, SaysItIsNotInTheBuild) {
    if (fenwaro::resamplerBuiltIn()) GTEST_SKIP() << "built with libsoxr";
    const TempDir dir;
    const RunResult r = runProgram(FENWARO_IMPORT_BINARY, dir.path(), {"--fit", "8M", "a.wav", "out"});
    EXPECT_EQ(r.exitCode, 3) << r.output;
    EXPECT_NE(r.output.find("fenwaro-import: --fit is not available in this build (it was built without libsoxr)"),
              std::string::npos)
        << r.output;
}

TEST_F(FitSizeTest, AWrongSizeIsAUsageError) {
    writeWav(at("a.wav"), 44100, sineWave(100, 50, 0.5), 60);
    for (const char* size : {"0", "junk", "17M"}) {
        const RunResult r = import({"--fit", size, "a.wav", "out"});
        EXPECT_EQ(r.exitCode, 3) << size << r.output;
        EXPECT_NE(r.output.find(std::string("fenwaro-import: --fit \"") + size + "\" is not a size"), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("usage: fenwaro-import"), std::string::npos) << r.output;
        EXPECT_FALSE(fileExists(at("out")));
    }
}

// What the importer counts for an instrument is what the converter writes
// for it: a bank of every kind of sample, the .dat file against the sum.
TEST_F(FitSizeTest, SampleMemoryIsWhatTheConverterWrites) {
    auto sample = [](std::size_t bytes, std::uint8_t type, std::int32_t loopStart, std::int32_t loopLength) {
        xibuild::Sample s;
        s.data.assign(bytes, 3);
        s.type = type;
        s.loopStart = loopStart;
        s.loopLength = loopLength;
        return s;
    };
    std::vector<xibuild::Instrument> instruments(4);
    // 8-bit without a loop; a forward loop ending at the end; a two-way loop ending at the end (16-bit).
    instruments[0].samples = {sample(101, 0x00, 0, 0), sample(200, 0x01, 150, 50), sample(300, 0x12, 100, 200)};
    xibuild::mapNotes(instruments[0], 1, 30, 0);
    xibuild::mapNotes(instruments[0], 31, 60, 1);
    xibuild::mapNotes(instruments[0], 61, 96, 2);
    // A loop of fewer than 8 bytes at the end, one that ends before the end, a sample no key plays,
    // keys naming a sample that is not there, and one sample on two ranges.
    instruments[1].samples = {sample(40, 0x01, 35, 5), sample(64, 0x11, 2, 20), sample(500, 0x00, 0, 0)};
    xibuild::mapNotes(instruments[1], 1, 20, 0);
    xibuild::mapNotes(instruments[1], 21, 40, 1);
    xibuild::mapNotes(instruments[1], 41, 50, 9);
    xibuild::mapNotes(instruments[1], 51, 96, 0);
    // Loop fields beyond the sample, and an odd 16-bit loop.
    instruments[2].samples = {sample(30, 0x01, 20, 400), sample(50, 0x11, 9, 41)};
    xibuild::mapNotes(instruments[2], 1, 50, 0);
    xibuild::mapNotes(instruments[2], 51, 96, 1);
    // No samples at all: every key silent.
    std::string lines;
    std::int64_t counted = 5;  // "Test" and its 0x1A
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        const std::string name = "i" + std::to_string(i) + ".xi";
        writeXi(name, instruments[i]);
        lines += std::to_string(i + 1) + " " + name + "\r\n";
        counted += fenwaro::sampleMemoryOf(xibuild::xiFileOf(instruments[i]));
    }
    writeIni(lines);
    const RunResult c = runFenwaro(dir.path(), {"test.ini", "bank"});
    ASSERT_EQ(c.exitCode, 0) << c.output;
    EXPECT_EQ(counted, sizeOf("bank.dat"));
}

// Two recordings at 44,100 Hz, 20,000 frames each, one of a low note, one of
// a high one. The .dat file holds "low", 0x1A and per sample 2 * 20,000 + 8
// bytes: 80,020. Halving the low one makes it 4 + 20,008 + 40,008 =
// 60,020 bytes, within 70,000: that alone is done.
TEST_F(FitTest, TheLowNoteIsHalvedFirstAndTheBankFits) {
    writeWav(at("low.wav"), 44100, sineWave(20000, 400.9, 0.5), 36);
    writeWav(at("high.wav"), 44100, sineWave(20000, 50.1, 0.5), 84);
    const RunResult plain = import({"high.wav", "plain"});
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    const RunResult r = import({"--fit", "70000", "low.wav", "high.wav", "out"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("01low.xi           40,008 ->       20,008 bytes\n"
                            "                - sample 1: resampled 44100 -> 22050 Hz\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("01high.xi          40,008 ->       40,008 bytes\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("total 80,020 -> 60,020 bytes in the .dat file, within 70,000"), std::string::npos) << r.output;
    const std::vector<WrittenSample> low = samplesOf(readFile(at("out/01low.xi")));
    ASSERT_EQ(low.size(), 1u);
    EXPECT_EQ(low[0].length, 20000);
    EXPECT_EQ(readFile(at("out/01high.xi")), readFile(at("plain/01high.xi")));
    const RunResult c = runFenwaro(dir.path(), {"out/low.ini", "bank"});
    ASSERT_EQ(c.exitCode, 0) << c.output;
    EXPECT_EQ(sizeOf("bank.dat"), 60020);
}

// What a lower rate takes of a sample decides before its key does: a tone
// of 14 kHz recorded at root key 36 (a bell's partial) loses it all at
// 22,050 Hz, whose highest is 11,025 Hz, while one of 400 Hz at root key 84
// loses nothing there; so the high key's sample is halved, the low key's
// kept whole, where the key alone would halve the low one.
TEST_F(FitTest, TheSampleThatLosesLeastIsHalvedFirst) {
    writeWav(at("bell.wav"), 44100, sineWave(20000, 44100.0 / 14000, 0.5), 36);
    writeWav(at("flute.wav"), 44100, sineWave(20000, 44100.0 / 400, 0.5), 84);
    const RunResult plain = import({"bell.wav", "plain"});
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    const RunResult r = import({"--fit", "70000", "bell.wav", "flute.wav", "out"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("01bell.xi          40,008 ->       40,008 bytes\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("01flute.xi         40,008 ->       20,008 bytes\n"
                            "                - sample 1: resampled 44100 -> 22050 Hz\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(readFile(at("out/01bell.xi")), readFile(at("plain/01bell.xi")));
}

// A looped sine of 4,411 frames holding 45 periods (449.9 Hz at 44,100 Hz),
// after 1,000 frames of lead-in. Halved, the loop becomes 2,206 whole frames
// (4,411 / 2 rounded), the lead-in 500; the seam runs on as the sine does
// (x[n+1] = 2 cos w x[n] - x[n-1] across it), and the bank plays it at its
// pitch within 2 cents at its root key.
class FitPlayTest : public PlaybackTest {
protected:
    void SetUp() override {
        if (!fenwaro::resamplerBuiltIn()) GTEST_SKIP() << "built without libsoxr";
    }
    RunResult import(const std::vector<std::string>& args) { return runProgram(FENWARO_IMPORT_BINARY, dir.path(), args); }
};

TEST_F(FitPlayTest, ALoopResampledStaysWholeSeamlessAndInTune) {
    const double period = 4411.0 / 45;
    const double hz = 44100.0 / period;
    writeWav(at("loop.wav"), 44100, sineWave(5411, period, 0.5), 69, {1000, 5411});
    const RunResult r = import({"--fit", "8000", "loop.wav", "out"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<WrittenSample> s = samplesOf(readFile(at("out/01loop.xi")));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].loopStart, 2 * 500);
    EXPECT_EQ(s[0].loopLength, 2 * 2206);
    EXPECT_EQ(s[0].length, 2 * 2706);
    const std::vector<int>& x = s[0].values;
    ASSERT_EQ(x.size(), 2706u);
    // The sine's own step at the new rate: each frame from the two before it.
    const double c = 2 * std::cos(2 * pi * hz / (44100.0 * 2206 / 4411));
    auto predictionError = [&](std::size_t before2, std::size_t before1, std::size_t at) {
        return std::fabs(x[at] - (c * x[before1] - x[before2]));
    };
    double worstInside = 0;
    // Past the first frames, where the filter starts from silence; rounding alone gives about 2.
    for (std::size_t i = 100; i < x.size(); ++i) worstInside = std::max(worstInside, predictionError(i - 2, i - 1, i));
    const double seam = std::max(predictionError(x.size() - 2, x.size() - 1, 500), predictionError(x.size() - 1, 500, 501));
    EXPECT_LT(worstInside, 8.0);  // of a 16,384 peak
    EXPECT_LT(seam, 8.0) << "elsewhere at most " << worstInside;

    const RunResult conv = runFenwaro(dir.path(), {"out/loop.ini", "loop"});
    ASSERT_EQ(conv.exitCode, 0) << conv.output;
    const RunResult p = runProgram(FENWARO_PLAY_BINARY, dir.path(), {"loop.fff", "out.wav", "-p", "1", "-k", "69", "-d", "1", "-r", "0"});
    ASSERT_EQ(p.exitCode, 0) << p.output;
    const std::vector<float> left = leftChannelOfWav(at("out.wav"));
    // Past the lead-in, over many turns of the loop.
    const double measured = zeroCrossingFrequency(left, 4000, left.size() - 2000);
    EXPECT_LT(std::fabs(centsBetween(measured, hz)), 2.0) << measured << " Hz against " << hz;
}

// A quiet 16-bit recording already at 11,025 Hz: no rate is left to halve,
// so it goes to 8 bits (20,000 + 8 + 6 bytes, within 30,000). Its sine of
// 96/32768 (0.375 of an 8-bit step) rounds to silence; dithered, it stays
// in the 8-bit values on average.
TEST_F(FitTest, EightBitsWithDitherWhenTheRateCannotGoLower) {
    const double period = 37.3;
    writeWav(at("quiet.wav"), 11025, sineWave(20000, period, 96.0 / 32768), 60);
    const RunResult r = import({"--fit", "30000", "quiet.wav", "out"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("- sample 1: 8-bit\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("resampled"), std::string::npos) << r.output;
    const std::vector<WrittenSample> s = samplesOf(readFile(at("out/01quiet.xi")));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].type & 0x10, 0);
    ASSERT_EQ(s[0].values.size(), 20000u);
    double inPhase = 0;
    int loudest = 0;
    for (std::size_t i = 0; i < s[0].values.size(); ++i) {
        inPhase += s[0].values[i] * std::sin(2 * pi * static_cast<double>(i) / period);
        loudest = std::max(loudest, std::abs(s[0].values[i]));
    }
    EXPECT_NEAR(2 * inPhase / 20000, 0.375, 0.05);
    EXPECT_LE(loudest, 1);  // 0.375 and at most one step of dither, rounded
    const RunResult c = runFenwaro(dir.path(), {"out/quiet.ini", "bank"});
    ASSERT_EQ(c.exitCode, 0) << c.output;
    EXPECT_EQ(sizeOf("bank.dat"), 20014);
}

// Even at the lowest rate and 8 bits, 20,000 frames at 44,100 Hz take
// more than 1,000 bytes: the run says so and writes nothing.
TEST_F(FitTest, ASizeThatCannotBeReachedWritesNothing) {
    writeWav(at("big.wav"), 44100, sineWave(20000, 100, 0.5), 60);
    const RunResult r = import({"--fit", "1000", "big.wav", "out"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("fenwaro-import: the samples do not fit 1,000 bytes even at 2,756 Hz and 8 bits; nothing written"),
              std::string::npos)
        << r.output;
    EXPECT_TRUE(namesIn("out").empty());
}

// Without --fit, or with a size the bank fits already, nothing is resampled:
// the XI holds the recording's own 16-bit values, and the two runs write the same bytes.
TEST_F(FitTest, ASizeTheBankFitsChangesNothing) {
    const std::vector<double> values = sineWave(3000, 61.7, 0.7);
    writeWav(at("tone.wav"), 44100, values, 60);
    const RunResult plain = import({"tone.wav", "plain"});
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    const RunResult r = import({"--fit", "16M", "tone.wav", "out"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("total 6,013 -> 6,013 bytes in the .dat file, within 16,777,216"), std::string::npos) << r.output;
    EXPECT_EQ(readFile(at("out/01tone.xi")), readFile(at("plain/01tone.xi")));
    SF_INFO info{};
    SNDFILE* f = sf_open(at("tone.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> frames(static_cast<std::size_t>(info.frames));
    sf_readf_short(f, frames.data(), info.frames);
    sf_close(f);
    const std::vector<WrittenSample> s = samplesOf(readFile(at("plain/01tone.xi")));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].values, std::vector<int>(frames.begin(), frames.end()));
}
