// The parts of the HTML report that a browser does not check: escaping of
// text from a bank, the tuning text, base64 and the preview's WAV format.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "report/html_report.h"
#include "report/preview_audio.h"

#if defined(FENWARO_HAVE_SNDFILE)
#include <sndfile.h>
#endif

namespace {

using namespace fenwaro;

TEST(Report, TextFromABankIsEscaped) {
    const std::pair<std::string, std::string> table[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & \"b\" 'c'", "a &amp; &quot;b&quot; &#39;c&#39;"},
        {"tab\there", "tab&#x2409;here"},      // control characters as their pictures
        {std::string("\x7F", 1), "&#x2421;"},
        {"caf\xE9", "caf&#233;"},              // bytes above 127 read as Latin-1
        {"plain text 123", "plain text 123"},
    };
    for (const auto& [in, out] : table) EXPECT_EQ(escapeHtml(in), out) << in;
}

// Pitch ratios the converter writes for stated relative notes and finetunes,
// in the layer the converter writes (centre key 69, 1024: a semitone a key).
// A layer that scales by half a semitone a key about key 69 puts key 60 4.5
// semitones higher (f(60) = 440 Hz x 2^(-4.5/12) instead of 2^(-9/12)); one
// that pivots on key 60 leaves key 60 where it is, whatever its scale; one
// that pivots on key 72 at a semitone a key changes nothing either.
TEST(Report, TuningInSemitonesAndCents) {
    struct Case {
        std::int32_t pitchRatio;
        int freqCenter;
        int freqScale;
        const char* text;
    };
    const Case table[] = {
        {1412722, 69, 1024, "\u00B10 semitones \u00B10 cents"},  // relative note 0, finetune 0
        {706361, 69, 1024, "+12 semitones \u00B10 cents"},       // relative note 12
        {2825443, 69, 1024, "\u221212 semitones \u00B10 cents"},  // relative note -12
        {1496727, 69, 1024, "\u22121 semitone \u00B10 cents"},    // finetune -128: a semitone down
        {1372504, 69, 1024, "\u00B10 semitones +50 cents"},       // finetune 64: half a semitone up
        {0, 69, 1024, "no pitch"},
        {1412722, 69, 512, "+4 semitones +50 cents"},
        {1412722, 60, 512, "\u00B10 semitones \u00B10 cents"},
        {1412722, 72, 1024, "\u00B10 semitones \u00B10 cents"},
        // Key 60 is 3 keys above a centre of 57 (A3): at 2 semitones a key it
        // sounds 6 semitones above A3, where a semitone a key gives 3.
        {1412722, 57, 2048, "+3 semitones \u00B10 cents"},
    };
    for (const Case& c : table)
        EXPECT_EQ(tuningText(c.pitchRatio, c.freqCenter, c.freqScale), c.text)
            << c.pitchRatio << " about key " << c.freqCenter << " at " << c.freqScale;
}

TEST(Report, Base64AsTheStandardGivesIt) {
    const std::pair<std::string, std::string> table[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {std::string("\xFF\x00\x80", 3), "/wCA"},
    };
    for (const auto& [in, out] : table) EXPECT_EQ(base64(in), out) << in;
}

#if defined(FENWARO_HAVE_SNDFILE)
// Two seconds of a 1 kHz tone at 44,100 Hz stereo come back from libsndfile
// as 22,050 Hz mono 16-bit, two seconds long, at the same level.
TEST(Report, PreviewIsMonoAt22050Hz) {
    std::vector<float> stereo;
    for (int i = 0; i < 88200; ++i) {
        const float v = 0.5f * static_cast<float>(std::sin(2 * 3.14159265358979 * 1000.0 * i / 44100.0));
        stereo.push_back(v);
        stereo.push_back(v);
    }
    const auto wav = previewWav(stereo);
    ASSERT_TRUE(wav.has_value());
    const std::string path = testing::TempDir() + "/preview.wav";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(wav->data(), 1, wav->size(), f), wav->size());
    std::fclose(f);
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(info.samplerate, 22050);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.frames, 44100);
    std::vector<short> samples(static_cast<std::size_t>(info.frames));
    EXPECT_EQ(sf_read_short(sound, samples.data(), info.frames), info.frames);
    sf_close(sound);
    short peak = 0;
    for (std::size_t i = 100; i + 100 < samples.size(); ++i) peak = std::max<short>(peak, static_cast<short>(std::abs(samples[i])));
    EXPECT_NEAR(peak, 0.5 * 32767, 0.01 * 32767);  // the low-pass passes 1 kHz whole
}
#endif

}  // namespace
