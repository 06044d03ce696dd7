// Debian's TimGM6mb as fenwaro makes it sound, against FluidSynth playing the
// font itself: a fixed selection of notes, 9 in 10 within 2 cents of
// FluidSynth's pitch, and within 3 dB of its level on 4 notes in 5 and within 6 dB on 19
// in 20, each renderer's levels taken against its own program 1 key 60.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "fluid_comparison.h"
#include "resample/resampler.h"
#include "soundfont_writer.h"

using namespace testing_support;

namespace {

const std::string timGm6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

class FluidSynthComparison : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(timGm6mb)) GTEST_SKIP() << timGm6mb << " is not installed (Debian: timgm6mb-soundfont)";
        fluidsynth = fluidSynthProgram();
        if (!fluidsynth) GTEST_SKIP() << "fluidsynth is not installed (Debian: fluidsynth)";
    }
    std::optional<std::string> fluidsynth;
};

TEST_F(FluidSynthComparison, SampledNotesSoundAsInFluidSynth) {
    FluidComparison comparison(timGm6mb, *fluidsynth);
    ASSERT_EQ(comparison.prepare(), "");
    const std::vector<FluidResult> results = comparison.compare(sampledNotes(60, 30));
    const FluidFigures f = figuresOf(results);
    const std::string table = figuresText(f) + "\n" + resultTable(results);
    // Enough notes keep a pitch for the pitch figure to mean something.
    EXPECT_GE(f.pitched, 25u) << table;
    // Zones layered on one key at different tunings sound at their mix's
    // pitch, which the one zone kept, tuned to their mean over its keys,
    // has on some keys only: on TimGM6mb 1 of the 31 pitched notes, at 2.20 cents.
    EXPECT_GE(f.within2Cents * 10, f.pitched * 9) << table;
    EXPECT_LE(f.worstCents, 12) << table;
    EXPECT_GE(f.within3Db * 5, f.levelled * 4) << table;
    EXPECT_GE(f.within6Db * 20, f.levelled * 19) << table;
}

// Debian's FluidR3_GM fitted into an 8 MB card (13 times smaller than its
// samples), against FluidSynth playing the whole font: within 6 dB of its
// level on 9 notes in 10.
TEST_F(FluidSynthComparison, FittedToEightMegabytesWithinSixDbOnNineNotesInTen) {
    const std::string fluidR3 = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    if (!std::filesystem::exists(fluidR3)) GTEST_SKIP() << fluidR3 << " is not installed (Debian: fluid-soundfont-gm)";
    if (!fenwaro::resamplerBuiltIn()) GTEST_SKIP() << "built without libsoxr";
#if defined(FENWARO_SANITIZED_BUILD)
    // Unoptimised under the sanitizers, fitting 148 MB of samples takes over a
    // minute of processor time, past the 30 s a program gets in the tests.
    GTEST_SKIP() << "a figure of the optimised build: FluidR3_GM --fit 8M outruns 30 s of processor time under the sanitizers";
#endif
    FluidComparison comparison(fluidR3, *fluidsynth);
    ASSERT_EQ(comparison.prepare({"--fit", "8M"}), "");
    const std::vector<FluidResult> results = comparison.compare(sampledNotes(40, 31));
    const FluidFigures f = figuresOf(results);
    EXPECT_GE(f.within6Db * 10, f.levelled * 9) << figuresText(f) << "\n" << resultTable(results);
}

// The kit on channel 10: each General MIDI drum the font has sounds, at
// FluidSynth's level within 6 dB on 4 keys in 5.
TEST_F(FluidSynthComparison, DrumKeysSoundOnChannelTen) {
    FluidComparison comparison(timGm6mb, *fluidsynth);
    ASSERT_EQ(comparison.prepare(), "");
    std::vector<FluidNote> kit;
    for (const int key : {35, 36, 38, 40, 42, 46, 49, 51, 56, 69, 75, 81}) kit.push_back({1, key, true});
    const std::vector<FluidResult> results = comparison.compare(kit);
    const FluidFigures f = figuresOf(results);
    const std::string table = figuresText(f) + "\n" + resultTable(results);
    EXPECT_EQ(f.levelled, kit.size()) << table;  // FluidSynth sounds every one
    for (const FluidResult& r : results) EXPECT_GT(r.oursDb, -100) << "drum key " << r.note.key << " is silent\n" << table;
    EXPECT_GE(f.within6Db * 5, f.levelled * 4) << table;
}

// A font's low-pass filter, fixed into the samples, sounds on the key it is
// fixed at as FluidSynth sounds it: a looped tone of 40 harmonics alike at
// key 60, in five presets, its level against the open one within
// 1 dB: cut at 2093 Hz (9600 cents), with 12 dB of resonance there, an
// octave lower but raised by the modulation envelope, and cut at 1046 Hz. Each of them FluidSynth sounds at
// least 3 dB below the open one, so the filter is heard.
TEST(FluidSynthFilter, AFilterSoundsAsInFluidSynthOnItsKey) {
    const std::optional<std::string> fluidsynth = fluidSynthProgram();
    if (!fluidsynth) GTEST_SKIP() << "fluidsynth is not installed (Debian: fluidsynth)";
    constexpr int period = 160;  // frames at 41,860 Hz: key 60's 261.63 Hz
    SfFont font;
    for (int i = 0; i < period * 200; ++i) {
        double x = 0;
        for (int h = 1; h <= 40; ++h) x += std::sin(2 * std::acos(-1.0) * h * i / period);
        font.frames.push_back(static_cast<std::int16_t>(std::lround(700 * x)));
    }
    font.samples = {{"tone", 0, period * 200, period * 100, period * 200, 41860, 60, 0, 0, 1}};
    const std::vector<std::vector<SfGenerator>> filters = {
        {}, {{8, 9600}}, {{8, 9600}, {9, 120}}, {{8, 8400}, {11, 1200}}, {{8, 8400}}};
    for (std::size_t i = 0; i < filters.size(); ++i) {
        std::vector<SfGenerator> zone = filters[i];
        zone.insert(zone.end(), {{54, 1}, {53, 0}});
        font.instruments.push_back({"filter " + std::to_string(i), {{zone, {}}}});
        font.presets.push_back({"filter " + std::to_string(i), static_cast<std::uint16_t>(i), 0, 0, 0, 0,
                                {{{{41, static_cast<std::uint16_t>(i)}}, {}}}});
    }
    TempDir dir;
    xibuild::writeFile(dir / "filters.sf2", soundFontBytes(font));
    FluidComparison comparison(dir / "filters.sf2", *fluidsynth);
    ASSERT_EQ(comparison.prepare(), "");
    const std::vector<FluidResult> results = comparison.compare({{2, 60, false}, {3, 60, false}, {4, 60, false}, {5, 60, false}});
    const std::string table = resultTable(results);
    for (const FluidResult& r : results) {
        EXPECT_LT(r.fluidDb, -3) << table;
        EXPECT_NEAR(r.levelDifference(), 0, 1) << "program " << r.note.program << "\n" << table;
    }
}

// The whole sweep, a benchmark figure (tools/benchmark runs it): every
// program at keys 36 to 96 an octave apart, and, once the bank plays drum
// keys on channel 10 (FENWARO_FLUID_DRUMS=1), the General MIDI kit's keys;
// FENWARO_FLUID_FIT=8M imports the font with --fit 8M.
TEST_F(FluidSynthComparison, WholeSweep) {
    const char* sweep = std::getenv("FENWARO_FLUID_SWEEP");
    if (sweep == nullptr) GTEST_SKIP() << "a benchmark figure: FENWARO_FLUID_SWEEP=FONT.sf2 runs it";
    const std::string font = *sweep ? sweep : timGm6mb;
    FluidComparison comparison(font, *fluidsynth);
    const char* fit = std::getenv("FENWARO_FLUID_FIT");
    ASSERT_EQ(comparison.prepare(fit && *fit ? std::vector<std::string>{"--fit", fit} : std::vector<std::string>{}), "");
    std::vector<FluidNote> notes;
    for (int program = 1; program <= 128; ++program)
        for (int key = 36; key <= 96; key += 12) notes.push_back({program, key, false});
    const std::vector<FluidResult> results = comparison.compare(notes);
    std::cout << "melodic, " << figuresText(figuresOf(results)) << "\n" << resultTable(results);
    const char* drums = std::getenv("FENWARO_FLUID_DRUMS");
    if (drums != nullptr && std::string(drums) == "1") {
        std::vector<FluidNote> kit;
        for (int key = 35; key <= 81; ++key) kit.push_back({1, key, true});
        const std::vector<FluidResult> drumResults = comparison.compare(kit);
        std::cout << "drums, " << figuresText(figuresOf(drumResults)) << "\n" << resultTable(drumResults);
    }
}

}  // namespace
