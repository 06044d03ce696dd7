// SoundFont presets into XI instruments: on small fonts the tests write, the
// importer called in memory for each mapping rule and each loss it reports,
// and fenwaro-import run as a user runs it for the files, the listing and
// bad fonts; on Debian's TimGM6mb where it is installed.

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "host/native_file_system.h"
#include "host/stop.h"
#include "host_doubles/memory_file_system.h"
#include "import/soundfont_import.h"
#include "playback_fixture.h"
#include "resample/resampler.h"
#include "soundfont/soundfont_file.h"
#include "soundfont_writer.h"

#if defined(FENWARO_HAVE_LIBGIG)
#include <SF.h>  // the witness of TimGM6mb's kit
#endif

using namespace testing_support;

namespace {

namespace fs = std::filesystem;
using fenwaro::ImportedFile;
using fenwaro::ImportedInstrument;

// The instruments with their frames made again, as the program writes them,
// while the file system they come from lasts.
ImportedFile importBytes(const std::vector<std::uint8_t>& bytes, int bank = 0, const fenwaro::KitChoice& kit = {}) {
    fenwaro::MemoryFileSystem files;
    files.addFile("in.sf2", bytes);
    fenwaro::ByteFile file = fenwaro::ByteFile::openForReading(files, "in.sf2", "in.sf2");
    ImportedFile out = fenwaro::importSoundFont(file, {files, "in.sf2", "in.sf2"}, bank, kit);
    const auto framed = [](ImportedInstrument& in) {
        in.xi = in.withFrames();
        in.withFrames = nullptr;
        in.leftOutBytes = 0;
    };
    for (ImportedInstrument& in : out.instruments) framed(in);
    if (out.kit)
        for (ImportedInstrument& in : out.kit->keys) framed(in);
    return out;
}

ImportedFile importFont(const SfFont& font, int bank = 0, const fenwaro::KitChoice& kit = {}) {
    return importBytes(soundFontBytes(font), bank, kit);
}

// A sample header over frames [start, end) with its loop, at 8363 Hz and key
// 60, where an XI sample plays without relative note or finetune.
SfSample plainSample(const std::string& name, std::uint32_t start, std::uint32_t end) {
    return {name, start, end, start, end, 8363, 60, 0, 0, 1};
}

std::uint16_t range(int low, int high) { return static_cast<std::uint16_t>(low | (high << 8)); }
std::uint16_t amount(int value) { return static_cast<std::uint16_t>(static_cast<std::int16_t>(value)); }

// A font of one preset (bank 0, preset 0) over one instrument whose zones
// each play sample i of `samples`, with the zones' own generators before
// the sample's; 100 frames of a ramp shared by all samples.
SfFont oneInstrument(const std::vector<SfSample>& samples, const std::vector<std::vector<SfGenerator>>& zones,
                     const std::vector<SfGenerator>& presetGenerators = {}) {
    SfFont f;
    for (int i = 0; i < 100; ++i) f.frames.push_back(static_cast<std::int16_t>(i * 300 - 15000));
    f.samples = samples;
    SfInstrument in{"Inst", {}};
    for (std::size_t z = 0; z < zones.size(); ++z) {
        SfZone zone{zones[z], {}};
        zone.generators.push_back({53, static_cast<std::uint16_t>(z)});
        in.zones.push_back(zone);
    }
    f.instruments = {in};
    std::vector<SfGenerator> pg = presetGenerators;
    pg.push_back({41, 0});
    f.presets = {{"Piano", 0, 0, 0, 0, 0, {{pg, {}}}}};
    return f;
}

std::string sampleName(const fenwaro::XiSample& s) {
    std::string n(s.trailer.name.begin(), s.trailer.name.end());
    return n.substr(0, n.find_last_not_of(' ') + 1);
}

// The name of the XI sample that plays MIDI key `key` (12 to 107).
std::string sampleAtKey(const ImportedInstrument& in, int key) {
    return sampleName(in.xi.samples.at(in.xi.header.sampleOfNote(key - 11)));
}

bool hasNote(const ImportedInstrument& in, const std::string& line) {
    return std::find(in.notes.begin(), in.notes.end(), line) != in.notes.end();
}

std::string notesOf(const ImportedInstrument& in) {
    std::string all;
    for (const std::string& n : in.notes) all += n + "\n";
    return all;
}

TEST(SoundFontImport, MelodicPresetsOfTheBankAsProgramsPresetPlusOne) {
    SfFont f = oneInstrument({plainSample("s", 0, 100)}, {{}});
    f.name = " My\x01" "Font ";
    const SfZone zone{{{41, 0}}, {}};
    f.presets = {{"Lead", 5, 0, 0, 0, 0, {zone}},
                 {"Piano", 0, 0, 0, 0, 0, {zone}},
                 {"Alt lead", 5, 8, 0, 0, 0, {zone}},
                 {"Kit", 0, 128, 0, 0, 0, {zone}}};
    const ImportedFile bank0 = importFont(f);
    EXPECT_EQ(bank0.title, "My Font");
    EXPECT_EQ(bank0.format, "SoundFont 2.01");
    ASSERT_EQ(bank0.instruments.size(), 2u);
    EXPECT_EQ(bank0.instruments[0].name, "Piano");
    EXPECT_EQ(bank0.instruments[0].number, 1);
    EXPECT_EQ(bank0.instruments[0].program, 1);
    EXPECT_EQ(bank0.instruments[1].name, "Lead");
    EXPECT_EQ(bank0.instruments[1].program, 6);
    const ImportedFile bank8 = importFont(f, 8);
    ASSERT_EQ(bank8.instruments.size(), 1u);
    EXPECT_EQ(bank8.instruments[0].name, "Alt lead");
    EXPECT_EQ(bank8.instruments[0].program, 6);
}

// Instrument-level generators replace the defaults (a global zone's first,
// then the zone's own); preset-level ones are added, the preset's global
// zone standing for a zone that does not set them. Seen in the pitch: at
// 8363 Hz and key 60 each semitone is one relative note.
TEST(SoundFontImport, ZoneGeneratorsCombined) {
    SfFont f = oneInstrument({plainSample("s", 0, 100)}, {{{51, amount(3)}}});
    f.instruments[0].zones.insert(f.instruments[0].zones.begin(), SfZone{{{51, amount(2)}, {52, amount(-40)}}, {}});
    SfPreset& p = f.presets[0];
    p.zones.insert(p.zones.begin(), SfZone{{{51, amount(1)}, {52, amount(20)}}, {}});
    p.zones.back().generators.insert(p.zones.back().generators.begin(), {52, amount(-4)});
    // Coarse: 3 (the zone's, over the instrument's global 2) + 1 (the preset's global).
    // Fine: -40 (the instrument's global) - 4 (the preset zone's, over its global 20): -44 cents,
    // -56.32 steps of 1/128 semitone, rounded to -56.
    const ImportedFile r = importFont(f);
    ASSERT_EQ(r.instruments.size(), 1u);
    const auto& h = r.instruments[0].xi.samples.at(0).header;
    EXPECT_EQ(h.relativeNote, 4);
    EXPECT_EQ(h.finetune, -56);
}

// The preset's global key range meets each instrument zone's.
TEST(SoundFontImport, KeyRangesIntersected) {
    const SfFont f = oneInstrument({plainSample("low", 0, 50), plainSample("high", 50, 100)},
                                   {{{43, range(0, 59)}}, {{43, range(60, 127)}}}, {});
    SfFont narrowed = f;
    narrowed.presets[0].zones.insert(narrowed.presets[0].zones.begin(), SfZone{{{43, range(50, 70)}}, {}});
    const ImportedInstrument in = importFont(narrowed).instruments.at(0);
    EXPECT_EQ(sampleAtKey(in, 12), "low");
    EXPECT_EQ(sampleAtKey(in, 59), "low");
    EXPECT_EQ(sampleAtKey(in, 60), "high");
    EXPECT_EQ(sampleAtKey(in, 107), "high");
    EXPECT_TRUE(hasNote(in, "keys 0 to 49, 71 to 127, silent in the font, play the nearest key's sample")) << notesOf(in);
    EXPECT_FALSE(hasNote(importFont(f).instruments.at(0), "keys 0 to 49, 71 to 127, silent in the font, play the nearest key's sample"));
}

TEST(SoundFontImport, TheZoneThatSoundsAtVelocity100) {
    const SfFont f = oneInstrument({plainSample("soft", 0, 50), plainSample("loud", 50, 100)},
                                   {{{44, range(0, 99)}}, {{44, range(100, 127)}}});
    const ImportedInstrument in = importFont(f).instruments.at(0);
    ASSERT_EQ(in.xi.samples.size(), 1u);
    EXPECT_EQ(sampleName(in.xi.samples[0]), "loud");
    EXPECT_TRUE(hasNote(in, "velocity layers: the zones that sound at velocity 100 kept")) << notesOf(in);
}

TEST(SoundFontImport, LayeredZonesGiveTheLoudest) {
    const SfFont f = oneInstrument({plainSample("quiet", 0, 50), plainSample("loud", 50, 100)},
                                   {{{48, amount(60)}}, {{48, amount(0)}, {43, range(0, 64)}}});
    const ImportedInstrument in = importFont(f).instruments.at(0);
    EXPECT_EQ(sampleAtKey(in, 64), "loud");
    EXPECT_EQ(sampleAtKey(in, 65), "quiet");
    EXPECT_TRUE(hasNote(in, "layered zones on keys 0 to 64: the loudest kept")) << notesOf(in);
}

// The loudest of layered zones is the one that sounds loudest over the note,
// not the one with the least attenuation: a chiff of 12 ms (100 frames at
// 8363 Hz, no loop) over a looped tone 1.2 dB quieter (attenuation 30, at
// 0.4 cB a unit) gives way to the tone, as TimGM6mb's Bottle Chiff needs;
// of two zones alike but for their decay (0.5 s and 4 s to 100 dB down, then
// silence), the slower one sounds longer.
TEST(SoundFontImport, LayeredZonesGiveTheOneThatSoundsLoudest) {
    struct Case {
        std::vector<SfGenerator> first, second;
        std::string kept;
    };
    const Case cases[] = {
        {{{48, amount(0)}}, {{48, amount(30)}, {54, 1}}, "second"},
        {{{54, 1}, {36, amount(-1200)}, {37, amount(1000)}}, {{54, 1}, {36, amount(2400)}, {37, amount(1000)}}, "second"},
        {{{54, 1}, {36, amount(2400)}, {37, amount(1000)}}, {{54, 1}, {36, amount(-1200)}, {37, amount(1000)}}, "first"},
    };
    for (const Case& c : cases) {
        const SfFont f = oneInstrument({plainSample("first", 0, 100), plainSample("second", 0, 100)}, {c.first, c.second});
        const ImportedInstrument in = importFont(f).instruments.at(0);
        EXPECT_EQ(sampleAtKey(in, 60), c.kept) << notesOf(in);
    }
}

// Copies of one sample layered a few cents apart sound at their mix's
// pitch, each weighted by its amplitude: +10 and -6 cents alike give +2
// cents (2.56 of the bank's 128 steps a semitone: finetune 3); the copy at
// -6 cents 10 dB down (attenuation 250 at 0.4 cB a unit, amplitude 0.316)
// gives (10 - 0.316 * 6) / 1.316 = +6.16 cents (7.88 steps: 8). A layer a
// fifth away is another note, not a copy: the kept zone keeps its +10 cents
// (12.8 steps: 13). The samples loop, so that each sounds as long on every key.
TEST(SoundFontImport, DetunedLayersSoundAtTheirMixsPitch) {
    struct Case {
        std::vector<SfGenerator> second;
        int finetune;
        bool noted;
    };
    const Case cases[] = {
        {{{54, 1}, {52, amount(-6)}}, 3, true},
        {{{54, 1}, {52, amount(-6)}, {48, amount(250)}}, 8, true},
        {{{54, 1}, {51, amount(7)}}, 13, false},
    };
    for (const Case& c : cases) {
        const SfFont f = oneInstrument({plainSample("s", 0, 100), plainSample("s", 0, 100)}, {{{54, 1}, {52, amount(10)}}, c.second});
        const ImportedInstrument in = importFont(f).instruments.at(0);
        ASSERT_EQ(in.xi.samples.size(), 1u);
        const auto& h = in.xi.samples[0].header;
        EXPECT_EQ(h.relativeNote, 0);
        EXPECT_EQ(h.finetune, c.finetune) << notesOf(in);
        const bool noted = std::any_of(in.notes.begin(), in.notes.end(), [](const std::string& n) {
            return n.find("layered zones detuned from each other: the loudest kept at their mix's pitch") == 0;
        });
        EXPECT_EQ(noted, c.noted) << notesOf(in);
    }
}

// Keys below 12 and above 107 take the edge notes' samples: said only for
// the keys whose own sample is another.
TEST(SoundFontImport, KeysOutsideTheXiNotesTakeTheEdgeNotes) {
    const SfFont f = oneInstrument({plainSample("bottom", 0, 10), plainSample("middle", 10, 90), plainSample("top", 90, 100)},
                                   {{{43, range(0, 5)}}, {{43, range(6, 110)}}, {{43, range(111, 127)}}});
    const ImportedInstrument in = importFont(f).instruments.at(0);
    ASSERT_EQ(in.xi.samples.size(), 1u);
    EXPECT_EQ(sampleName(in.xi.samples[0]), "middle");
    EXPECT_EQ(in.notes, std::vector<std::string>{"keys 0 to 5, 111 to 127 play the sample of the XI's edge note (key 12 or 107), not their own"});
    // One key of its own above the notes, between two zones of one sample, which make one XI sample.
    SfFont one = oneInstrument({plainSample("middle", 10, 90), plainSample("top", 90, 100)},
                               {{{43, range(0, 107)}}, {{43, range(108, 108)}}, {{43, range(109, 127)}}});
    one.instruments[0].zones[2].generators.back().amount = 0;  // sample 0 again
    const ImportedInstrument oneKey = importFont(one).instruments.at(0);
    EXPECT_EQ(oneKey.notes, std::vector<std::string>{"key 108 plays the sample of the XI's edge note (key 12 or 107), not its own"});
}

// 18 zones: one over keys 29 to 127 and 17 of one key each (12 to 28). The
// wide one and the first 15 narrow ones are kept; key 27 is nearest to key
// 26's zone, key 28 to key 29's.
TEST(SoundFontImport, SixteenSamplesCoveringTheMostKeys) {
    std::vector<SfSample> samples;
    std::vector<std::vector<SfGenerator>> zones;
    for (int i = 0; i < 17; ++i) {
        samples.push_back(plainSample("k" + std::to_string(12 + i), 0, 100));
        zones.push_back({{43, range(12 + i, 12 + i)}});
    }
    samples.push_back(plainSample("wide", 0, 100));
    zones.push_back({{43, range(29, 127)}});
    const ImportedInstrument in = importFont(oneInstrument(samples, zones)).instruments.at(0);
    EXPECT_EQ(in.xi.samples.size(), 16u);
    EXPECT_EQ(sampleAtKey(in, 26), "k26");
    EXPECT_EQ(sampleAtKey(in, 27), "k26");
    EXPECT_EQ(sampleAtKey(in, 28), "wide");
    EXPECT_EQ(sampleAtKey(in, 100), "wide");
    EXPECT_TRUE(hasNote(in, "18 zones: the 16 covering the most keys kept, keys 27 to 28 play the nearest kept one"))
        << notesOf(in);
}

struct PitchCase {
    const char* name;
    std::uint32_t rate;
    std::uint8_t originalPitch;
    std::int8_t correction;
    std::vector<SfGenerator> generators;
    int relativeNote;
    int finetune;
    double semitones;  // above the bank's 8363 Hz at key 60, worked out by hand
};

// Every key plays at the font's pitch when the root key does: the bank moves
// a semitone a key as the font does at a scale tuning of 100.
const PitchCase pitchCases[] = {
    {"AtTheBanksOwnRate", 8363, 60, 0, {}, 0, 0, 0.0},
    {"OctaveUpInRate", 16726, 60, 0, {}, 12, 0, 12.0},
    {"OriginalPitch", 8363, 72, 0, {}, -12, 0, -12.0},
    {"OverridingRootKey", 8363, 72, 0, {{58, 48}}, 12, 0, 12.0},
    // +50 cents: 64 steps, the upper half of a semitone written below the next note.
    {"FineTuneHalfASemitone", 8363, 60, 0, {{52, 50}}, 1, -64, 0.5},
    // -25 cents: -32 steps.
    {"PitchCorrection", 8363, 60, -25, {}, 0, -32, -0.25},
    // 12 log2(44100 / 8363) = 28.7842 semitones, 3684 steps: 29 - 28/128.
    {"CdRate", 44100, 60, 0, {}, 29, -28, 28.7842},
    // 12 log2(32000 / 8363) - 7 + (-300 + 17 - 8) / 100 = 13.3218 semitones, 1705 steps: 13 + 41/128.
    {"Everything", 32000, 67, -8, {{51, amount(-3)}, {52, 17}}, 13, 41, 13.3218},
};

void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.name; }

class SoundFontPitchTest : public ::testing::TestWithParam<PitchCase> {};

TEST_P(SoundFontPitchTest, WithinTwoCents) {
    const PitchCase& c = GetParam();
    SfSample s = plainSample("s", 0, 100);
    s.sampleRate = c.rate;
    s.originalPitch = c.originalPitch;
    s.pitchCorrection = c.correction;
    const ImportedInstrument in = importFont(oneInstrument({s}, {c.generators})).instruments.at(0);
    const auto& h = in.xi.samples.at(0).header;
    EXPECT_EQ(h.relativeNote, c.relativeNote);
    EXPECT_EQ(h.finetune, c.finetune);
    EXPECT_NEAR(h.relativeNote + h.finetune / 128.0, c.semitones, 0.02);
    EXPECT_TRUE(in.notes.empty()) << notesOf(in);
}

INSTANTIATE_TEST_SUITE_P(Table, SoundFontPitchTest, ::testing::ValuesIn(pitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LoopCase {
    const char* name;
    std::uint32_t frames;
    std::uint32_t loopStart, loopEnd;
    std::vector<SfGenerator> generators;
    std::int32_t length, xiLoopStart, xiLoopLength;  // bytes of 16-bit data
    std::uint8_t loopType;
};

const LoopCase loopCases[] = {
    {"ModeZeroDoesNotLoop", 100, 20, 80, {}, 200, 0, 0, 0},
    {"ModeOneLoops", 100, 20, 80, {{54, 1}}, 200, 40, 120, 1},
    {"ModeTwoDoesNotLoop", 100, 20, 80, {{54, 2}}, 200, 0, 0, 0},
    {"ModeThreeLoops", 100, 20, 80, {{54, 3}}, 200, 40, 120, 1},
    // 10 frames off the start: 90 frames, the loop from 10 to 70.
    {"StartOffset", 100, 20, 80, {{54, 1}, {0, 10}}, 180, 20, 120, 1},
    // The loop moved in by 5 frames at each end: 25 to 75.
    {"LoopOffsets", 100, 20, 80, {{54, 1}, {2, 5}, {3, amount(-5)}}, 200, 50, 100, 1},
    // 32768 frames a coarse step: the loop 32868 to 32968, the end at 70000 - 32768 = 37232.
    {"CoarseOffsets", 70000, 100, 200, {{54, 1}, {45, 1}, {50, 1}, {12, amount(-1)}}, 74464, 65736, 200, 1},
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class SoundFontLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(SoundFontLoopTest, ForwardBetweenTheZonesLoopPoints) {
    const LoopCase& c = GetParam();
    SfFont f = oneInstrument({{"s", 0, c.frames, c.loopStart, c.loopEnd, 8363, 60, 0, 0, 1}}, {c.generators});
    f.frames.resize(c.frames, 7);
    const ImportedInstrument in = importFont(f).instruments.at(0);
    const auto& h = in.xi.samples.at(0).header;
    EXPECT_EQ(h.length, c.length);
    EXPECT_EQ(h.loopStart, c.xiLoopStart);
    EXPECT_EQ(h.loopLength, c.xiLoopLength);
    EXPECT_EQ(h.sampleType, 0x10 | c.loopType);
}

INSTANTIATE_TEST_SUITE_P(Table, SoundFontLoopTest, ::testing::ValuesIn(loopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The zone's frames as 16-bit delta-coded data: frames 10 to 19 of the ramp.
TEST(SoundFontImport, TheZonesFramesAsSixteenBitData) {
    const ImportedInstrument in = importFont(oneInstrument({plainSample("s", 10, 20)}, {{}})).instruments.at(0);
    const std::vector<std::uint8_t>& data = in.xi.samples.at(0).data;
    ASSERT_EQ(data.size(), 20u);
    // The first delta is the value itself: 10 * 300 - 15000 = -12000 (0xD120), then +300 (0x012C) each.
    EXPECT_EQ(data[0], 0x20);
    EXPECT_EQ(data[1], 0xD1);
    for (std::size_t i = 2; i < data.size(); i += 2) {
        EXPECT_EQ(data[i], 0x2C);
        EXPECT_EQ(data[i + 1], 0x01);
    }
}

std::vector<std::int16_t> decoded(const std::vector<std::uint8_t>& data) {
    std::vector<std::int16_t> out;
    std::int16_t value = 0;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        value = static_cast<std::int16_t>(value + (data[i] | (data[i + 1] << 8)));
        out.push_back(value);
    }
    return out;
}

// The attenuation goes into the data at 0.4 cB a unit, as FluidSynth plays it;
// a negative total counts as 0. Frames 10 and 11 of the ramp: -12000 and -11700.
TEST(SoundFontImport, AttenuationIntoTheData) {
    const std::pair<int, std::vector<std::int16_t>> table[] = {
        {0, {-12000, -11700}},
        // 100 units, 40 cB: 10^(-40 / 200) = 0.630957: -7571.48, -7382.20.
        {100, {-7571, -7382}},
        // 500 units, 200 cB: a tenth.
        {500, {-1200, -1170}},
        {-100, {-12000, -11700}},
    };
    for (const auto& [attenuation, frames] : table) {
        const ImportedInstrument in =
            importFont(oneInstrument({plainSample("s", 10, 12)}, {{{48, amount(attenuation)}}})).instruments.at(0);
        EXPECT_EQ(decoded(in.xi.samples.at(0).data), frames) << attenuation;
    }
}

// A left and a right sample, in zones over the same keys: one XI sample, the
// mean of frames 0 and 10 onwards of the ramp raised to the power of both
// channels, as a player sounds a pair (each half at full power on its side),
// and the font's data taken down 6 dB for it; whether the font links the two
// or, as FluidR3_GM does, gives both the link 0.
TEST(SoundFontImport, StereoPairsMixedIntoOneChannel) {
    const std::pair<std::uint16_t, std::uint16_t> links[] = {{1, 0}, {0, 0}};  // the left's, the right's
    for (const auto& [leftsLink, rightsLink] : links) {
        SfSample left = plainSample("left", 0, 2), right = plainSample("right", 10, 12);
        left.sampleType = 4;
        left.sampleLink = leftsLink;
        right.sampleType = 2;
        right.sampleLink = rightsLink;
        const ImportedInstrument in = importFont(oneInstrument({left, right}, {{}, {}})).instruments.at(0);
        ASSERT_EQ(in.xi.samples.size(), 1u);
        // The mean, (-15000 - 12000) / 2 and (-14700 - 11700) / 2, is -13500 and -13200, of mean square
        // 178,245,000; the channels' mean squares are 220,545,000 and 140,445,000. Their sum over the mean's
        // is 2.02523, whose root 1.42311 times 0.5 is 0.711555: -9605.99 and -9392.53.
        EXPECT_EQ(decoded(in.xi.samples[0].data), (std::vector<std::int16_t>{-9606, -9393})) << leftsLink;
        EXPECT_EQ(in.notes, std::vector<std::string>{"stereo pairs: their two channels mixed into one"}) << leftsLink;
    }
}

// A font with stereo samples is taken down 6 dB whole, mono presets too, so
// that they keep their balance with the pairs' mixes: frames 10 and 11 of
// the ramp, -12000 and -11700, halved.
TEST(SoundFontImport, AFontWithStereoPairsTakenDownWhole) {
    SfSample left = plainSample("left", 0, 2);
    left.sampleType = 4;
    const SfFont f = oneInstrument({plainSample("mono", 10, 12), left}, {{}});
    const ImportedInstrument in = importFont(f).instruments.at(0);
    EXPECT_EQ(decoded(in.xi.samples.at(0).data), (std::vector<std::int16_t>{-6000, -5850}));
}

const std::string filterLine =
    "low-pass filter: fixed into each sample as it sounds on the middle one of its keys; on the others its cutoff "
    "moves with the key";

struct LossCase {
    const char* name;
    std::vector<SfGenerator> generators;
    std::string line;
};

const LossCase lossCases[] = {
    {"Filter", {{8, 5000}}, filterLine},
    {"FilterResonance", {{9, 100}}, filterLine},
    {"FilterLfo", {{10, 1200}}, "low-pass filter's movement (envelope, LFO): not kept, its cutoff held where the envelope takes it on average over a note's first half second"},
    {"ModLfoToPitch", {{5, 50}}, "LFOs (vibrato, tremolo): not kept"},
    {"VibratoLfo", {{6, 50}}, "LFOs (vibrato, tremolo): not kept"},
    {"Tremolo", {{13, 30}}, "LFOs (vibrato, tremolo): not kept"},
    {"ModulationEnvelope", {{7, 100}}, "modulation envelope: not kept"},
    {"ExclusiveClass", {{57, 1}}, "exclusive class: not kept, its notes do not cut each other off"},
    {"FixedKey", {{46, 60}}, "fixed key number or velocity: not kept, each key plays as itself"},
    {"FixedVelocity", {{47, 100}}, "fixed key number or velocity: not kept, each key plays as itself"},
    {"ScaleTuning", {{56, 50}}, "scale tuning of 50 cents a key: played at 100, a semitone a key"},
    {"ReleaseLoop", {{54, 3}}, "loop with a release part (loop mode 3): the loop plays on after key-up"},
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class SoundFontLossTest : public ::testing::TestWithParam<LossCase> {};

// Each cause once for the preset, however many zones have it.
TEST_P(SoundFontLossTest, OneLinePerCause) {
    const LossCase& c = GetParam();
    std::vector<SfGenerator> low = c.generators, high = c.generators;
    low.push_back({43, range(0, 63)});
    high.push_back({43, range(64, 127)});
    const ImportedInstrument in =
        importFont(oneInstrument({plainSample("a", 0, 50), plainSample("b", 50, 100)}, {low, high})).instruments.at(0);
    EXPECT_EQ(in.notes, std::vector<std::string>{c.line});
}

INSTANTIATE_TEST_SUITE_P(Table, SoundFontLossTest, ::testing::ValuesIn(lossCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The filter in the frames, as it sounds on the middle key of the 96 notes
// (60, where the sample plays at its 8363 Hz). A cutoff of 8400 cents is
// 8.176 * 2^7 = 1046.5 Hz: a sine
// there (7.991 frames a period) keeps 0.707 of its amplitude through the
// plain two-pole (-3.01 dB), and through a resonance of 10 dB
// (initialFilterQ 100) 10 dB more less the 5 dB (half the peak) that the
// whole passband loses: -3.01 + 10 - 5 = +1.99 dB, 1.257. Frames of one
// value (0 Hz) keep all, or lose the 5 dB: 0.562. A cutoff an octave lower
// (7200) that the modulation envelope raises by 1200 cents, at its sustain
// level of 1 from its first millisecond on (all its times at their
// defaults), is the first one again.
TEST(SoundFontImport, FilterIntoTheFrames) {
    struct Case {
        double period;  // frames; 0 for one value throughout
        int resonance;
        double kept;
        int cutoff = 8400;
        int byEnvelope = 0;
    };
    const Case cases[] = {{8363 / 1046.528, 0, 0.7071},
                          {8363 / 1046.528, 100, 1.2574},
                          {0, 0, 1.0},
                          {0, 100, 0.5623},
                          {8363 / 1046.528, 0, 0.7071, 7200, 1200}};
    for (const Case& c : cases) {
        SfFont f = oneInstrument({plainSample("s", 0, 8000)}, {{{8, static_cast<std::uint16_t>(c.cutoff)},
                                                               {9, static_cast<std::uint16_t>(c.resonance)},
                                                               {11, static_cast<std::uint16_t>(c.byEnvelope)}}});
        f.frames.clear();
        for (int i = 0; i < 8000; ++i)
            f.frames.push_back(static_cast<std::int16_t>(
                std::lround(10000 * (c.period == 0 ? 1.0 : std::sin(2 * std::acos(-1.0) * i / c.period)))));
        const ImportedInstrument in = importFont(f).instruments.at(0);
        const std::vector<std::int16_t> frames = decoded(in.xi.samples.at(0).data);
        ASSERT_EQ(frames.size(), 8000u);
        // The amplitude once the filter has settled: the root of twice the mean square.
        double sum = 0;
        for (std::size_t i = 2000; i < 8000; ++i) sum += static_cast<double>(frames[i]) * frames[i];
        const double amplitude = std::sqrt((c.period == 0 ? 1.0 : 2.0) * sum / 6000);
        EXPECT_NEAR(amplitude / 10000, c.kept, 0.01) << c.period << " frames, resonance " << c.resonance;
        EXPECT_TRUE(hasNote(in, filterLine)) << notesOf(in);
    }
}

// A loop through the filter runs on without a step at its seam, though it
// starts where the filter has not settled: a sine of 50 periods of 8 frames
// (near the cutoff) looped whole is a sine again, its last frame leading
// into its first as the frames within it lead one into the next.
TEST(SoundFontImport, AFilteredLoopStaysSeamless) {
    SfSample looped = plainSample("s", 0, 400);
    looped.startLoop = 0;
    looped.endLoop = 400;
    SfFont f = oneInstrument({looped}, {{{54, 1}, {8, 8400}, {9, 100}}});
    f.frames.clear();
    for (int i = 0; i < 400; ++i) f.frames.push_back(static_cast<std::int16_t>(std::lround(10000 * std::sin(2 * std::acos(-1.0) * i / 8))));
    const ImportedInstrument in = importFont(f).instruments.at(0);
    const std::vector<std::int16_t> frames = decoded(in.xi.samples.at(0).data);
    ASSERT_EQ(frames.size(), 400u);
    // Across the seam, frame 399 then frame 0, as within the loop frame 7 then frame 8 (one period on).
    EXPECT_NEAR(frames[0] - frames[399], frames[8] - frames[7], 2);
    EXPECT_NEAR(frames[1] - frames[0], frames[9] - frames[8], 2);
}

// Modulators in a preset's global zone or an instrument zone: CC 1 to pitch.
TEST(SoundFontImport, ModulatorsSaid) {
    const SfModulator wheel{0x0081, 51, 50, 0, 0};
    SfFont atPreset = oneInstrument({plainSample("s", 0, 100)}, {{}});
    atPreset.presets[0].zones.insert(atPreset.presets[0].zones.begin(), SfZone{{}, {wheel}});
    SfFont atInstrument = oneInstrument({plainSample("s", 0, 100)}, {{}});
    atInstrument.instruments[0].zones[0].modulators = {wheel};
    for (const SfFont& f : {atPreset, atInstrument})
        EXPECT_EQ(importFont(f).instruments.at(0).notes, std::vector<std::string>{"the font's own modulators: not kept"});
}

TEST(SoundFontImport, UnpitchedSampleAndTwentyFourBitDataSaid) {
    SfSample s = plainSample("noise", 0, 100);
    s.originalPitch = 255;
    SfFont f = oneInstrument({s}, {{}});
    f.versionMinor = 4;
    f.lowBytes = std::vector<std::uint8_t>(100, 1);
    const ImportedInstrument in = importFont(f).instruments.at(0);
    EXPECT_EQ(in.notes, (std::vector<std::string>{"sample \"noise\" is unpitched: key 60 plays it as recorded, a semitone a key",
                                                  "24-bit sample data: 16 bits kept"}));
    EXPECT_EQ(in.xi.samples.at(0).header.relativeNote, 0);
}

struct EnvelopeCase {
    const char* name;
    std::vector<SfGenerator> generators;
    std::vector<std::pair<int, int>> points;  // tick (1/50 s), level (0 to 64); the last is the sustain point
    int fadeout;
    std::vector<std::string> notes;
};

void PrintTo(const EnvelopeCase& c, std::ostream* os) { *os << c.name; }

// Timecents t are 2^(t / 1200) s; the decay and release fall 100 dB in their
// time, at a constant rate in dB; the fadeout F takes 32768 / F ticks.
const EnvelopeCase envelopeCases[] = {
    // Every time about 1 ms: full level at once; the release in half a tick.
    {"Defaults", {}, {{0, 64}}, 65535, {}},
    // Attack 1 s, decay 2 s for 100 dB to a sustain 20 dB down (0.4 s, 20 ticks) in ten 2 dB steps of 2
    // ticks, 64 * 10^(-2j/20) rounded; release 0.5 s for 100 dB, 80 dB from the sustain level: 0.4 s, 20 ticks.
    {"AttackDecaySustainRelease",
     {{34, 0}, {36, 1200}, {37, 200}, {38, amount(-1200)}},
     {{0, 0}, {50, 64}, {52, 51}, {54, 40}, {56, 32}, {58, 25}, {60, 20}, {62, 16}, {64, 13}, {66, 10}, {68, 8}, {70, 6}},
     1638,
     {}},
    // 4 s: the slowest rate moves full scale in 148 ticks.
    {"AttackSlowerThanTheBank", {{34, 2400}}, {{0, 0}, {148, 64}}, 65535,
     {"volume envelope attack of 4.00 s: 2.96 s in the bank (1.04 s shorter), its slowest rate"}},
    // 2 s: the slowest fadeout, 512, reaches silence in 64 ticks.
    {"ReleaseSlowerThanTheBank", {{38, 1200}}, {{0, 64}}, 512,
     {"volume envelope release of 2.00 s: 1.28 s in the bank (0.72 s shorter), its slowest fadeout"}},
    // 16 s for 100 dB down to silence: the XI's level rounds to 0 below 20 log10(0.5 / 64) = -42.14 dB, reached
    // in 6.74 s; eleven equal dB steps, each at most 148 ticks per 64 levels of change, end at 2.43 s.
    {"DecaySlowerThanTheBank",
     {{36, 4800}, {37, 1000}},
     {{0, 64}, {31, 41}, {61, 26}, {82, 17}, {96, 11}, {105, 7}, {110, 5}, {114, 3}, {117, 2}, {119, 1}, {121, 0}},
     65535,
     {"volume envelope decay of 6.74 s: 2.43 s in the bank (4.31 s shorter), its slowest rate"}},
    // 20 ms for 100 dB to a sustain 20 dB down: 0.2 ticks, every step on tick 0. The bank plays two points
    // on one tick as a jump, so the decay is one point a tick after the peak, at the sustain level, 64 / 10.
    {"DecayWithinATick", {{36, amount(-6773)}, {37, 200}}, {{0, 64}, {1, 6}}, 65535, {}},
    // With no decay after it, a hold sounds as the font's: the sustain point holds full level.
    {"DelayAndHold", {{33, amount(-1200)}, {35, amount(-2400)}}, {{0, 64}}, 65535,
     {"volume envelope delay of 0.50 s: not kept, the bank holds no level"}},
    // A hold of 1 s (50 ticks) before a decay of 1 s to silence: the bank holds no level, so it falls at
    // its slowest rate, ceil(64 * 50 / 148) = 22 levels, to 42 (3.7 dB down); the decay then goes on
    // from tick 50: 10 steps of 4.214 dB, 2.107 ticks each, 64 * 10^(-4.214j/20) rounded (39, 24, 15,
    // 9, 6, 3, 2, 1, 1, 0); the two at level 1 are one point, at 66.86, a flat span being slower than any
    // rate, and the last, 1 level at the slowest rate, 2.31 ticks on: 69.17, 0.38 s of decay.
    {"HoldBeforeADecay",
     {{35, 0}, {36, 0}, {37, 1000}},
     {{0, 64}, {50, 42}, {52, 39}, {54, 24}, {56, 15}, {58, 9}, {61, 6}, {63, 3}, {65, 2}, {67, 1}, {69, 0}},
     65535,
     {"volume envelope hold of 1.00 s: falls 3.7 dB in the bank, its slowest rate",
      "volume envelope decay of 0.42 s: 0.38 s in the bank (0.04 s shorter), its slowest rate"}},
    // A hold of 4 s reaches silence at the slowest rate, in 148 ticks, before its decay could begin.
    {"HoldLongerThanTheBank", {{35, 2400}, {36, 0}, {37, 1000}}, {{0, 64}, {148, 0}}, 65535,
     {"volume envelope hold of 4.00 s: falls to silence in 2.96 s in the bank, its slowest rate"}},
};

class SoundFontEnvelopeTest : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(SoundFontEnvelopeTest, PointsSustainAndFadeout) {
    const EnvelopeCase& c = GetParam();
    const ImportedInstrument in = importFont(oneInstrument({plainSample("s", 0, 100)}, {c.generators})).instruments.at(0);
    const fenwaro::InstrumentHeader& h = in.xi.header;
    std::vector<std::pair<int, int>> points;
    for (std::size_t i = 0; i < h.volumePointCount; ++i) points.emplace_back(h.volumeEnvelope[i].tick, h.volumeEnvelope[i].value);
    EXPECT_EQ(points, c.points);
    EXPECT_EQ(h.volumeType, 0x03);
    EXPECT_EQ(h.volumeSustainPoint, c.points.size() - 1);
    EXPECT_EQ(h.volumeFadeout, c.fadeout);
    EXPECT_EQ(in.notes, c.notes);
}

INSTANTIATE_TEST_SUITE_P(Table, SoundFontEnvelopeTest, ::testing::ValuesIn(envelopeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One envelope for the XI: the zone's that covers the most keys.
TEST(SoundFontImport, TheWidestZonesEnvelope) {
    const SfFont f = oneInstrument({plainSample("narrow", 0, 50), plainSample("wide", 50, 100)},
                                   {{{43, range(0, 40)}, {38, 1200}}, {{43, range(41, 127)}, {38, amount(-1200)}}});
    const ImportedInstrument in = importFont(f).instruments.at(0);
    // The wide zone's release: 0.5 s, 25 ticks, 32768 / 25 = 1310.72.
    EXPECT_EQ(in.xi.header.volumeFadeout, 1311);
    EXPECT_TRUE(hasNote(in, "volume envelopes differ between zones: the one of the zone covering the most keys kept"))
        << notesOf(in);
}

// ---- the program ----


class SoundFontCliTest : public CliTest {
protected:
    RunResult import(const std::vector<std::string>& args) { return runProgram(FENWARO_IMPORT_BINARY, dir.path(), args); }
};

SfFont twoPresets() {
    SfFont f = oneInstrument({plainSample("s", 0, 100)}, {{}});
    f.name = "Two GM";
    const SfZone zone{{{41, 0}}, {}};
    f.presets = {{"Strings", 48, 0, 0, 0, 0, {zone}}, {"Piano", 0, 0, 0, 0, 0, {zone}}};
    return f;
}

TEST_F(SoundFontCliTest, WritesAnXiPerPresetAndTheConfigurationFile) {
    xibuild::writeFile(at("gm.sf2"), soundFontBytes(twoPresets()));
    const RunResult r = import({"gm.sf2", "out"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(namesIn("out"), (std::vector<std::string>{"01piano.xi", "49string.xi", "gm.ini"}));
    const Bytes ini = readFile(at("out/gm.ini"));
    EXPECT_EQ(std::string(ini.begin(), ini.end()),
              "; made by fenwaro-import\r\nBank text=Two GM\r\nXI directory=out\r\nMidi bank=1\r\n1 01piano.xi\r\n"
              "49 49string.xi\r\n");
    const RunResult listed = import({"--list", "--programs", "49", "gm.sf2"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.output,
              "gm.sf2: SoundFont 2.01, \"Two GM\", 2 instruments\n"
              "  49string.xi   49  \"Strings\"               1 sample             538 bytes\n");
}

// twoPresets with two kits in bank 128, each key a zone of its own: kit 0
// ("Standard") plays "Kick" on key 36 and "Snare" on key 38, kit 3 ("Jazz")
// "Hat" on key 42 and "Crash" on key 49. The kick's decay is scaled by key
// (100 timecents a key below 60); the snare's scale tuning is 50 cents a key.
SfFont withKits() {
    SfFont f = twoPresets();
    SfSample kick = plainSample("Kick", 0, 100), snare = plainSample("Snare", 0, 100);
    SfSample hat = plainSample("Hat", 0, 100), crash = plainSample("Crash", 0, 100);
    kick.sampleRate = 22050;
    snare.sampleRate = 16726;
    crash.originalPitch = 49;
    f.samples = {f.samples.at(0), kick, snare, hat, crash};
    f.instruments.push_back({"Kit",
                             {{{{43, range(36, 36)}, {56, 0}, {36, 2400}, {37, 1000}, {40, 100}, {53, 1}}, {}},
                              {{{43, range(38, 38)}, {56, 50}, {58, 62}, {53, 2}}, {}}}});
    f.instruments.push_back({"Kit 3",
                             {{{{43, range(42, 42)}, {51, amount(-2)}, {52, 30}, {53, 3}}, {}},
                              {{{43, range(49, 49)}, {53, 4}}, {}}}});
    f.presets.push_back({"Standard", 0, 128, 0, 0, 0, {SfZone{{{41, 1}}, {}}}});
    f.presets.push_back({"Jazz", 3, 128, 0, 0, 0, {SfZone{{{41, 2}}, {}}}});
    return f;
}

// A font's presets and kit keys are held without their frames, which the
// listing counts, and made again from the font as they are written: the
// ramp of 100 frames each, -15000 up by 300, as the font holds it.
TEST(SoundFontImport, FramesLeftOutAndMadeAgainFromTheFont) {
    fenwaro::MemoryFileSystem files;
    files.addFile("in.sf2", soundFontBytes(withKits()));
    fenwaro::ByteFile file = fenwaro::ByteFile::openForReading(files, "in.sf2", "in.sf2");
    const ImportedFile r = fenwaro::importSoundFont(file, {files, "in.sf2", "in.sf2"}, 0);
    ASSERT_EQ(r.instruments.size(), 2u);
    ASSERT_TRUE(r.kit);
    ASSERT_EQ(r.kit->keys.size(), 2u);
    std::vector<std::int16_t> ramp;
    for (int i = 0; i < 100; ++i) ramp.push_back(static_cast<std::int16_t>(i * 300 - 15000));
    for (const ImportedInstrument* in : {&r.instruments[0], &r.instruments[1], &r.kit->keys[0], &r.kit->keys[1]}) {
        SCOPED_TRACE(in->name);
        ASSERT_EQ(in->xi.samples.size(), 1u);
        EXPECT_TRUE(in->xi.samples[0].data.empty());
        EXPECT_EQ(in->xi.samples[0].header.length, 200);
        EXPECT_EQ(in->leftOutBytes, 200);
        ASSERT_TRUE(in->withFrames);
        const fenwaro::XiInstrumentFile xi = in->withFrames();
        ASSERT_EQ(xi.samples.size(), 1u);
        EXPECT_EQ(decoded(xi.samples[0].data), ramp);
        EXPECT_EQ(xi.samples[0].header.length, 200);
    }
}

// A font gone, cut short or with other frames when its instruments are made
// again stops the run as a failed file operation, naming the font.
TEST(SoundFontImport, AFontChangedBeforeItsFramesAreMadeAgainStops) {
    SfFont louder = withKits();
    for (std::int16_t& frame : louder.frames) frame = static_cast<std::int16_t>(frame + 1);
    std::vector<std::uint8_t> cut = soundFontBytes(withKits());
    cut.resize(cut.size() / 2);
    const std::pair<const char*, std::function<void(fenwaro::MemoryFileSystem&)>> changes[] = {
        {"gone", [](fenwaro::MemoryFileSystem& f) { ASSERT_EQ(f.remove("in.sf2"), 0); }},
        {"cut short", [&cut](fenwaro::MemoryFileSystem& f) { f.addFile("in.sf2", cut); }},
        {"other frames", [&louder](fenwaro::MemoryFileSystem& f) { f.addFile("in.sf2", soundFontBytes(louder)); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        fenwaro::MemoryFileSystem files;
        files.addFile("in.sf2", soundFontBytes(withKits()));
        ImportedFile r;
        {
            fenwaro::ByteFile file = fenwaro::ByteFile::openForReading(files, "in.sf2", "in.sf2");
            r = fenwaro::importSoundFont(file, {files, "in.sf2", "in.sf2"}, 0);
        }
        change(files);
        for (const ImportedInstrument* in : {&r.instruments.at(0), &r.kit->keys.at(0)}) {
            try {
                (void)in->withFrames();
                ADD_FAILURE() << in->name << " made again";
            } catch (const fenwaro::Stop& stop) {
                EXPECT_EQ(stop.exitCode(), fenwaro::exitFileOperationFailed);
                EXPECT_TRUE(stop.message().starts_with("ERROR: ")) << stop.message();
                EXPECT_NE(stop.message().find(": in.sf2: "), std::string::npos) << stop.message();
            }
        }
        EXPECT_EQ(files.openHandles(), 0u);
    }
}

struct DrumPitch {
    int key;
    int relativeNote;
    int finetune;
};

// Each drum plays its sample at the font's pitch on its own key, where the
// bank plays it: 8363 * 2^((key - 60 + relative note + finetune / 128) / 12) Hz.
TEST(SoundFontImport, KitKeysAtTheFontsPitchOnTheirOwnKey) {
    const std::pair<fenwaro::KitChoice, std::vector<DrumPitch>> kits[] = {
        // Kick, scale tuning 0: 22050 Hz on every key; 12 log2(22050 / 8363) + 60 - 36 = 40.7842
        // semitones, 5220 steps of 1/128: 41 - 28/128. Snare, root 62 at 50 cents a key: key 38 is
        // 12 semitones down, 8363 Hz, so 60 - 38 = 22 semitones.
        {{}, {{36, 41, -28}, {38, 22, 0}}},
        // Hat: -2 semitones + 30 cents, -217.6 steps, -218: -2 + 38/128. Crash at its root key 49,
        // 8363 Hz: 60 - 49 = 11.
        {{3, true}, {{42, -2, 38}, {49, 11, 0}}},
    };
    for (const auto& [choice, pitches] : kits) {
        const ImportedFile r = importFont(withKits(), 0, choice);
        EXPECT_EQ(r.instruments.size(), 2u);
        ASSERT_TRUE(r.kit);
        EXPECT_EQ(r.kit->preset, *choice.preset);
        ASSERT_EQ(r.kit->keys.size(), pitches.size());
        for (std::size_t i = 0; i < pitches.size(); ++i) {
            const ImportedInstrument& drum = r.kit->keys[i];
            EXPECT_EQ(drum.number, pitches[i].key);
            ASSERT_EQ(drum.xi.samples.size(), 1u);
            EXPECT_EQ(drum.xi.header.sampleMap, decltype(drum.xi.header.sampleMap){}) << drum.name;
            EXPECT_EQ(drum.xi.samples[0].header.relativeNote, pitches[i].relativeNote) << drum.name;
            EXPECT_EQ(drum.xi.samples[0].header.finetune, pitches[i].finetune) << drum.name;
        }
    }
    const ImportedFile standard = importFont(withKits());
    // The snare's scale tuning is held on its one key: nothing said.
    EXPECT_EQ(standard.kit->keys.at(1).notes, std::vector<std::string>{});
    // The kick's decay at key 36: 2400 + 24 * 100 timecents, 16 s, what DecaySlowerThanTheBank
    // above works out.
    const fenwaro::InstrumentHeader& kick = standard.kit->keys.at(0).xi.header;
    std::vector<std::pair<int, int>> points;
    for (std::size_t i = 0; i < kick.volumePointCount; ++i) points.emplace_back(kick.volumeEnvelope[i].tick, kick.volumeEnvelope[i].value);
    EXPECT_EQ(points, (std::vector<std::pair<int, int>>{
                          {0, 64}, {31, 41}, {61, 26}, {82, 17}, {96, 11}, {105, 7}, {110, 5}, {114, 3}, {117, 2}, {119, 1}, {121, 0}}));
    EXPECT_EQ(standard.kit->keys.at(0).notes,
              std::vector<std::string>{"volume envelope decay of 6.74 s: 2.43 s in the bank (4.31 s shorter), its slowest rate"});
    // A font of drums only gives its kit.
    SfFont drumsOnly = withKits();
    drumsOnly.presets.erase(drumsOnly.presets.begin(), drumsOnly.presets.begin() + 2);
    const ImportedFile kitOnly = importFont(drumsOnly);
    EXPECT_TRUE(kitOnly.instruments.empty());
    ASSERT_TRUE(kitOnly.kit);
    EXPECT_EQ(kitOnly.kit->keys.size(), 2u);
}

// Kit 0 besides the melodic presets, K lines after theirs in the configuration
// file; --kit takes another, --kit none none; a font without bank 128 writes
// no kit unless one is asked for.
TEST_F(SoundFontCliTest, WritesTheKitsKeysAsDrumFiles) {
    xibuild::writeFile(at("gm.sf2"), soundFontBytes(withKits()));
    const std::string head = "; made by fenwaro-import\r\nBank text=Two GM\r\nXI directory=out\r\nMidi bank=1\r\n"
                             "1 01piano.xi\r\n49 49string.xi\r\n";
    const std::pair<std::vector<std::string>, std::vector<std::string>> runs[] = {
        {{}, {"K36 k36kick.xi", "K38 k38snare.xi"}},
        {{"--kit", "3"}, {"K42 k42hat.xi", "K49 k49crash.xi"}},
        {{"--kit", "none"}, {}},
    };
    for (const auto& [options, lines] : runs) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--force", "gm.sf2", "out"});
        fs::remove_all(at("out"));
        const RunResult r = import(args);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> names{"01piano.xi", "49string.xi", "gm.ini"};
        std::string ini = head;
        for (const std::string& line : lines) {
            names.push_back(line.substr(line.find(' ') + 1));
            ini += line + "\r\n";
        }
        EXPECT_EQ(namesIn("out"), names);
        const Bytes written = readFile(at("out/gm.ini"));
        EXPECT_EQ(std::string(written.begin(), written.end()), ini);
    }
    const RunResult listed = import({"--list", "gm.sf2"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.output,
              "gm.sf2: SoundFont 2.01, \"Two GM\", 2 instruments, kit 0 \"Standard\" of 2 drum keys\n"
              "  01piano.xi     1  \"Piano\"                 1 sample             538 bytes\n"
              "  49string.xi   49  \"Strings\"               1 sample             538 bytes\n"
              "  k36kick.xi   K36  \"Kick\"                  1 sample             538 bytes\n"
              "    - volume envelope decay of 6.74 s: 2.43 s in the bank (4.31 s shorter), its slowest rate\n"
              "  k38snare.xi  K38  \"Snare\"                 1 sample             538 bytes\n");
    const RunResult written = import({"--force", "--kit", "3", "gm.sf2", "out"});
    EXPECT_NE(written.output.find("\n  drum key 42  k42hat.xi    K42  \"Hat\""), std::string::npos) << written.output;

    xibuild::writeFile(at("plain.sf2"), soundFontBytes(twoPresets()));
    const RunResult asked = import({"--list", "--kit", "3", "plain.sf2"});
    EXPECT_EQ(asked.exitCode, 2);
    EXPECT_EQ(asked.output, "fenwaro-import: plain.sf2: no kit 3 (preset 3 of bank 128)\n");
    const RunResult wrong = import({"--list", "--kit", "128", "gm.sf2"});
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_EQ(wrong.output, "fenwaro-import: --kit \"128\" is neither none nor a whole number from 0 to 127\n"
                            "usage: fenwaro-import [options] FILE... OUTDIR\n");
}

// --fit takes a drum down from the rate it was recorded at, not from the
// one its tuning for its own key would play key 60 at: the kick of 22,050 Hz
// (88,200 Hz at key 60, 24 semitones above key 36) and the snare of 16,726 Hz
// (29,826 Hz at key 60) to the 11,025 Hz the fit goes down to first.
TEST_F(SoundFontCliTest, FitTakesADrumFromItsOwnRate) {
    if (!fenwaro::resamplerBuiltIn()) GTEST_SKIP() << "built without libsoxr";
    xibuild::writeFile(at("gm.sf2"), soundFontBytes(withKits()));
    const RunResult r = import({"--list", "--fit", "700", "gm.sf2"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // 100 frames each: 50 and 66 (100 * 11025 / 16726 = 65.9) of 2 bytes, and 8 bytes after each.
    EXPECT_NE(r.output.find("  drum key 36  k36kick.xi            208 ->          108 bytes\n"
                            "                - sample 1: resampled 22050 -> 11025 Hz\n"
                            "  drum key 38  k38snare.xi           208 ->          140 bytes\n"
                            "                - sample 1: resampled 16726 -> 11025 Hz\n"),
              std::string::npos)
        << r.output;
}

// --bank takes another bank's presets; a bank the font lacks, a kit's bank and
// a program that two inputs would both take are refused in one line.
TEST_F(SoundFontCliTest, BankOptionAndProgramsTakenTwice) {
    SfFont f = twoPresets();
    f.presets.push_back({"Alt strings", 48, 8, 0, 0, 0, {SfZone{{{41, 0}}, {}}}});
    xibuild::writeFile(at("gm.sf2"), soundFontBytes(f));
    const RunResult variation = import({"--list", "--bank", "8", "gm.sf2"});
    EXPECT_EQ(variation.exitCode, 0) << variation.output;
    EXPECT_NE(variation.output.find("  49altstr.xi   49  \"Alt strings\""), std::string::npos) << variation.output;
    EXPECT_EQ(variation.output.find("Piano"), std::string::npos) << variation.output;

    const RunResult missing = import({"--bank", "9", "gm.sf2", "out"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.output, "fenwaro-import: gm.sf2: no preset in bank 9\n");
    const RunResult kits = import({"--bank", "128", "gm.sf2", "out"});
    EXPECT_EQ(kits.exitCode, 3);
    EXPECT_EQ(kits.output, "fenwaro-import: --bank \"128\" is not a whole number from 0 to 127\n"
                           "usage: fenwaro-import [options] FILE... OUTDIR\n");
    const RunResult twice = import({"gm.sf2", "gm.sf2", "out"});
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_EQ(twice.output, "fenwaro-import: gm.sf2: instrument 1 would be program 1, which an instrument before it has\n");
    EXPECT_TRUE(namesIn("out").empty());
}

struct BadFont {
    const char* name;
    std::function<Bytes()> file;
    std::string line;
};

void PrintTo(const BadFont& c, std::ostream* os) { *os << c.name; }

Bytes cutFont() {
    Bytes b = soundFontBytes(twoPresets());
    b.resize(b.size() / 2);
    return b;
}

Bytes randomBytes() {
    Bytes b(4096);
    std::uint32_t x = 12345;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

Bytes sampleBeyondSmpl() {
    SfFont f = twoPresets();
    f.samples[0].end = 500;
    return soundFontBytes(f);
}

Bytes missingInstrument() {
    SfFont f = twoPresets();
    f.presets[0].zones[0].generators = {{41, 3}};
    return soundFontBytes(f);
}

const BadFont badFonts[] = {
    // The font's 682 bytes cut to 341: its RIFF chunk's length is the 674 after its header.
    {"CutShort", cutFont, "fenwaro-import: in.sf2: the file is cut short at byte 341: its RIFF chunk at byte 0 says 674 bytes\n"},
    {"ZeroSized", [] { return Bytes{}; }, "fenwaro-import: in.sf2: not a SoundFont (no RIFF sfbk header at byte 0)\n"},
    {"RandomBytes", randomBytes, "fenwaro-import: in.sf2: not a SoundFont (no RIFF sfbk header at byte 0)\n"},
    {"SampleBeyondSmpl", sampleBeyondSmpl,
     "fenwaro-import: in.sf2: shdr record 0 at byte 590: the sample runs from frame 0 to 500, past the 100 frames of "
     "the smpl chunk\n"},
    {"MissingInstrument", missingInstrument,
     "fenwaro-import: in.sf2: pgen record 0 at byte 468 (pbag record 0) names instrument 3, but the font has 1 "
     "instrument\n"},
};

class SoundFontBadInputTest : public SoundFontCliTest, public ::testing::WithParamInterface<BadFont> {};

TEST_P(SoundFontBadInputTest, OneLineAndNoFileLeft) {
    const BadFont& c = GetParam();
    xibuild::writeFile(at("in.sf2"), c.file());
    const RunResult r = import({"in.sf2", "out"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(r.output, c.line);
    EXPECT_TRUE(namesIn("out").empty());
}

INSTANTIATE_TEST_SUITE_P(Table, SoundFontBadInputTest, ::testing::ValuesIn(badFonts),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string timGm6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Debian's TimGM6mb whole: its bank 0 presets, counted from the reader's own
// records, each listed once with a program that is its preset number + 1.
TEST_F(SoundFontCliTest, TimGm6mbListedWhole) {
    const std::string& path = timGm6mb;
    if (!fs::exists(path)) GTEST_SKIP() << path << " is not installed (Debian: timgm6mb-soundfont)";
    fenwaro::NativeFileSystem files;
    fenwaro::ByteFile file = fenwaro::ByteFile::openForReading(files, path, path);
    const fenwaro::SoundFont font = fenwaro::readSoundFont(file);
    std::set<int> melodic;
    for (const fenwaro::FontPreset& p : font.presets)
        if (p.bank == 0) melodic.insert(p.preset + 1);
    ASSERT_FALSE(melodic.empty());

    const RunResult r = import({"--list", "--kit", "none", path});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::istringstream lines(r.output);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, path + ": SoundFont 2.01, \"TimGM6mb1.sf2\", " + std::to_string(melodic.size()) + " instruments");
    std::set<int> listed;
    while (std::getline(lines, line)) {
        if (line.rfind("    - ", 0) == 0) continue;
        // "  01piano1.xi    1  ..."
        const int number = std::stoi(line.substr(15, 3));
        EXPECT_TRUE(listed.insert(number).second) << line;
    }
    EXPECT_EQ(listed, melodic);
}

#if defined(FENWARO_HAVE_LIBGIG)
// The keys of TimGM6mb's kit 0 that sound at velocity 100, as libgig reads
// its zones: a preset region's keys and velocities met by each of its
// instrument's regions that plays a sample.
std::set<int> libgigKitKeys(const std::string& path) {
    // libgig gives a range a zone does not set as sf2::NONE at both ends.
    const auto low = [](int v) { return v == static_cast<int>(sf2::NONE) ? 0 : v; };
    const auto high = [](int v) { return v == static_cast<int>(sf2::NONE) ? 127 : v; };
    RIFF::File riff(path);
    sf2::File font(&riff);
    std::set<int> keys;
    for (int p = 0; p < font.GetPresetCount(); ++p) {
        sf2::Preset* preset = font.GetPreset(p);
        if (preset->Bank != 128 || preset->PresetNum != 0) continue;
        for (int i = 0; i < preset->GetRegionCount(); ++i) {
            sf2::Region* outer = preset->GetRegion(i);
            if (!outer->pInstrument) continue;
            for (int j = 0; j < outer->pInstrument->GetRegionCount(); ++j) {
                sf2::Region* inner = outer->pInstrument->GetRegion(j);
                if (!inner->pSample || std::max(low(outer->minVel), low(inner->minVel)) > 100 ||
                    std::min(high(outer->maxVel), high(inner->maxVel)) < 100)
                    continue;
                const int last = std::min(high(outer->hiKey), high(inner->hiKey));
                for (int k = std::max(low(outer->loKey), low(inner->loKey)); k <= last; ++k) keys.insert(k);
            }
        }
    }
    return keys;
}
#endif

// TimGM6mb's kit 0 written beside the one program asked for: a K line and a
// drum file for each key that sounds, the keys libgig's reading gives.
TEST_F(SoundFontCliTest, TimGm6mbKitWritten) {
    if (!fs::exists(timGm6mb)) GTEST_SKIP() << timGm6mb << " is not installed (Debian: timgm6mb-soundfont)";
    const RunResult r = import({"--programs", "1", timGm6mb, "out"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const Bytes ini = readFile(at("out/TimGM6mb.ini"));
    std::istringstream lines(std::string(ini.begin(), ini.end()));
    std::string line;
    std::set<int> keys;
    std::size_t programs = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) != 0) ++programs;
        if (line.rfind('K', 0) != 0) continue;
        const int key = std::stoi(line.substr(1));
        EXPECT_TRUE(keys.insert(key).second) << line;
        // "K36 k36bassd.xi\r"
        const std::string name = line.substr(line.find(' ') + 1, line.size() - line.find(' ') - 2);
        EXPECT_EQ(name.rfind((key < 10 ? "k0" : "k") + std::to_string(key), 0), 0u) << line;
        EXPECT_TRUE(fs::exists(at("out/" + name))) << line;
    }
    EXPECT_EQ(programs, 1u);
    EXPECT_NE(r.output.find(", kit 0 \"Standard\" of " + std::to_string(keys.size()) + " drum keys\n"), std::string::npos)
        << r.output;
#if defined(FENWARO_HAVE_LIBGIG)
    EXPECT_EQ(keys, libgigKitKeys(timGm6mb));
#else
    EXPECT_FALSE(keys.empty());
#endif
}

}  // namespace
