// The renderer measured: banks built from sine and constant samples by the
// converter (or, for the channel controls, built in the test), rendered in
// memory; frequencies, levels and times read off the output.

#include <algorithm>
#include <cmath>
#include <memory>

#include "figures.h"
#include "playback/envelope_runner.h"
#include "playback/song.h"
#include "playback_fixture.h"

using namespace testing_support;
using fenwaro::LoadedBank;
using fenwaro::MidiMessage;
using fenwaro::MidiSong;
using fenwaro::PlaybackBank;
using fenwaro::Rendering;

namespace {

// The tracker's frequency of a sample of the given period at key K.
double trackerHz(int key, int relativeNote, int finetune, double period) {
    return 8363.0 * std::pow(2.0, (key - 60 + relativeNote + finetune / 128.0) / 12.0) / period;
}

float peakOf(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float peak = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

TEST_F(PlaybackTest, LoaderDecodesTheDataPartOfEachBlock) {
    xibuild::Instrument in;
    in.samples.push_back(sample8({-128, -1, 0, 1, 127}));
    in.samples.push_back(sample16({-32768, -1, 0, 1, 32767}, bidiLoop, 1, 4));
    xibuild::mapNotes(in, 1, 48, 0);
    xibuild::mapNotes(in, 49, 96, 1);
    const LoadedBank loaded = convertOne(in);
    ASSERT_EQ(loaded.bank.programs.size(), 1u);
    const auto& waves = loaded.bank.programs[0].waves;
    ASSERT_EQ(waves.size(), 2u);
    const auto eight = waves[0].data();
    EXPECT_EQ(std::vector<std::int16_t>(eight.begin(), eight.end()),
              (std::vector<std::int16_t>{-32768, -256, 0, 256, 32512}));
    EXPECT_EQ(waves[0].loop, fenwaro::LoopKind::none);
    const auto sixteen = waves[1].data();
    EXPECT_EQ(std::vector<std::int16_t>(sixteen.begin(), sixteen.end()),
              (std::vector<std::int16_t>{-32768, -1, 0, 1, 32767}));
    EXPECT_EQ(waves[1].loop, fenwaro::LoopKind::bidirectional);
    EXPECT_EQ(waves[1].loopStart, 16);
    EXPECT_EQ(waves[1].loopEnd, 80);
    EXPECT_EQ(waves[1].pitchRatio, 1412722);  // relativeNote 0, finetune 0
    EXPECT_EQ(waves[0].highKey, 59);
    EXPECT_EQ(waves[1].lowKey, 60);
}

struct PitchCase {
    const char* name;
    bool sixteenBit;
    int period;
    int relativeNote;
    int finetune;
    std::vector<int> keys;
};

void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.name; }

class PitchTest : public PlaybackTest, public ::testing::WithParamInterface<PitchCase> {};

// Every key of a looped sine sounds within 1 cent of the tracker's pitch.
TEST_P(PitchTest, KeysSoundAtTheTrackerPitch) {
    const PitchCase& c = GetParam();
    const std::size_t count = static_cast<std::size_t>(c.period) * 40;
    xibuild::Sample s = c.sixteenBit ? sample16(sine16(count, c.period, 20000), forwardLoop, 0, static_cast<std::int32_t>(count))
                                     : sample8(sine8(count, c.period, 100), forwardLoop, 0, static_cast<std::int32_t>(count));
    s.relativeNote = static_cast<std::int8_t>(c.relativeNote);
    s.finetune = static_cast<std::int8_t>(c.finetune);
    const LoadedBank loaded = convertOne(instrumentOf(s));
    double worst = 0;
    for (int key : c.keys) {
        const std::vector<float> left = channelOf(fenwaro::renderNote(loaded.bank, 0, key, 127, 2.0, 0.0), 0);
        const double expected = trackerHz(key, c.relativeNote, c.finetune, c.period);
        const double cents = centsBetween(zeroCrossingFrequency(left, 4410, left.size()), expected);
        EXPECT_LT(std::fabs(cents), 1.0) << "key " << key << ", expected " << expected << " Hz";
        worst = std::max(worst, std::fabs(cents));
    }
    reportFigure(std::string("pitch, ") + c.name + ": largest error " + std::to_string(worst) + " cent over " +
                 std::to_string(c.keys.size()) + " keys");
}

INSTANTIATE_TEST_SUITE_P(Samples, PitchTest,
                         ::testing::Values(PitchCase{"16-bit period 64, note -5, finetune 37", true, 64, -5, 37,
                                                     {36, 48, 60, 61, 72, 84, 96}},
                                           PitchCase{"8-bit period 50, note 7, finetune -90", false, 50, 7, -90,
                                                     {40, 59, 60, 67, 79, 90}}),
                         [](const auto& info) { return info.param.sixteenBit ? "Bits16" : "Bits8"; });

// Three samples an octave apart over three ranges: each key, the edges
// included, plays its own range's sample.
TEST_F(PlaybackTest, EachKeyPlaysItsRangesSample) {
    xibuild::Instrument in;
    const int periods[] = {80, 40, 20};
    for (int p : periods) {
        const auto n = static_cast<std::int32_t>(p * 20);
        in.samples.push_back(sample8(sine8(static_cast<std::size_t>(n), p, 100), forwardLoop, 0, n));
    }
    xibuild::mapNotes(in, 1, 24, 0);   // keys 0 to 35
    xibuild::mapNotes(in, 25, 48, 1);  // keys 36 to 59
    xibuild::mapNotes(in, 49, 96, 2);  // keys 60 to 255
    const LoadedBank loaded = convertOne(in);
    const struct {
        int key;
        int period;
    } cases[] = {{24, 80}, {35, 80}, {36, 40}, {59, 40}, {60, 20}, {100, 20}};
    for (const auto& c : cases) {
        const std::vector<float> left = channelOf(fenwaro::renderNote(loaded.bank, 0, c.key, 127, 2.5, 0.0), 0);
        const double cents = centsBetween(zeroCrossingFrequency(left, 4410, left.size()), trackerHz(c.key, 0, 0, c.period));
        EXPECT_LT(std::fabs(cents), 1.0) << "key " << c.key << " should play the sample of period " << c.period;
    }
}

// The largest change from one frame to the next that linear interpolation
// of these samples can make at this speed, in output units.
double largestStep(const std::vector<std::int16_t>& v, double increment) {
    int step = 0;
    for (std::size_t i = 1; i < v.size(); ++i) step = std::max(step, std::abs(v[i] - v[i - 1]));
    return increment * step / 32767.0;
}

struct LoopCase {
    const char* name;
    std::uint8_t loop;
    std::int32_t loopStart;  // samples; the loop runs to the end
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class LoopTest : public PlaybackTest, public ::testing::WithParamInterface<LoopCase> {};

// Three seconds of a loop that starts inside the sample: the sound never
// drops out, and no frame moves further than the waveform itself can.
TEST_P(LoopTest, RunsWithoutGapOrJump) {
    const LoopCase& c = GetParam();
    const std::vector<std::int16_t> values = sine16(512, 64, 20000);
    const LoadedBank loaded = convertOne(instrumentOf(sample16(values, c.loop, c.loopStart, 512 - c.loopStart)));
    const std::vector<float> left = channelOf(fenwaro::renderNote(loaded.bank, 0, 60, 127, 3.0, 0.0), 0);
    ASSERT_EQ(left.size(), 132300u);
    const double increment = 8363.0 / 44100.0;
    const double bound = largestStep(values, increment) * 1.001;
    double biggest = 0;
    for (std::size_t i = 1; i < left.size(); ++i) biggest = std::max<double>(biggest, std::fabs(left[i] - left[i - 1]));
    EXPECT_LE(biggest, bound);
    // Two periods of the sound: 675 frames.
    const auto window = static_cast<std::size_t>(2 * 64 / increment);
    for (std::size_t at = 0; at + window <= left.size(); at += window / 2)
        ASSERT_GT(peakOf(left, at, at + window), 0.9 * 20000 / 32767.0) << "a gap at frame " << at;
    if (c.loop == forwardLoop) {
        const double cents = centsBetween(zeroCrossingFrequency(left, 0, left.size()), 8363.0 / 64);
        EXPECT_LT(std::fabs(cents), 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, LoopTest,
                         ::testing::Values(LoopCase{"Forward", 0x01, 128}, LoopCase{"Bidirectional", 0x02, 144}),
                         [](const auto& info) { return std::string(info.param.name); });

// 656 samples at 8363/44100 samples a frame: the last frame that reads the
// data is frame 3459 (656 * 44100 / 8363 = 3459.28); after it, silence.
TEST_F(PlaybackTest, OneShotSampleEndsAtItsLength) {
    const LoadedBank loaded = convertOne(instrumentOf(sample16(sine16(656, 64, 20000))));
    const std::vector<float> left = channelOf(fenwaro::renderNote(loaded.bank, 0, 60, 127, 1.0, 0.0), 0);
    EXPECT_GT(peakOf(left, 3440, 3456), 0.5f);
    EXPECT_NE(left.at(3459), 0.0f);
    std::size_t lastSound = 0;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i] != 0.0f) lastSound = i;
    EXPECT_EQ(lastSound, 3459u);
}

// A stretch of the envelope as the model runs it: from `from` toward `to`,
// `step` levels at the end of every `period` frames, beginning at `start`.
struct Segment {
    std::int64_t start;
    int from;
    int to;
    int step;
    int period;
};

int modelLevel(const std::vector<Segment>& segments, std::int64_t t) {
    int level = 0;
    for (const Segment& s : segments) {
        if (t < s.start) break;
        const std::int64_t moved = std::min<std::int64_t>(std::abs(s.to - s.from), s.step * ((t - s.start) / s.period));
        level = s.from + static_cast<int>(s.to >= s.from ? moved : -moved);
    }
    return level;
}

struct EnvelopeCase {
    const char* name;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> points;  // XI (tick, volume)
    std::uint8_t sustainPoint;
    std::uint8_t volumeType;  // bit 0 on, bit 1 sustain
    std::uint16_t fadeout;
    std::int64_t keyUpFrame;
    std::vector<std::uint16_t> rates;  // what the bank holds, worked out from the XI points
    int fadeoutLevel;
    std::vector<Segment> segments;
    std::int64_t silentFrom;
};

// The envelope cases, timed by hand from the rates the bank holds: a rate
// k * 64 + step moves `step` levels every 8^k frames.
const EnvelopeCase envelopeCases[] = {
    // 0 -> 255 by 19 every 512 frames (14 steps), 255 -> 191 by 3 (22 steps),
    // held until key-up at 44100, then 191 -> 0 by 3 (64 steps).
    {"SustainHoldsUntilKeyUp", {{0, 0}, {8, 64}, {20, 48}, {60, 0}}, 2, 0x03, 0, 44100, {63, 211, 195, 195}, 0,
     {{0, 0, 255, 19, 512}, {7168, 255, 191, 3, 512}, {44100, 191, 0, 3, 512}}, 44100 + 64 * 512},
    // As above with fadeoutLevel 8: the fade drops by 16/127 at key-up and
    // then every 882 frames, and its eighth drop, 7 ticks after key-up, ends it.
    {"FadeoutAfterKeyUp", {{0, 0}, {8, 64}, {20, 48}, {60, 0}}, 2, 0x03, 4096, 44100, {63, 211, 195, 195}, 8,
     {{0, 0, 255, 19, 512}, {7168, 255, 191, 3, 512}, {44100, 191, 0, 3, 512}}, 44100 + 7 * 882},
    // Key-up at 4410, before the sustain point: the attack runs on without
    // waiting (to 18432), then the release.
    {"EarlyKeyUpRunsPastTheSustainPoint", {{0, 0}, {8, 64}, {20, 48}, {60, 0}}, 2, 0x03, 0, 4410, {63, 211, 195, 195}, 0,
     {{0, 0, 255, 19, 512}, {7168, 255, 191, 3, 512}, {18432, 191, 0, 3, 512}}, 18432 + 64 * 512},
    // Envelope off: full level from the first frame, silent from key-up.
    {"OffPlaysFullUntilKeyUp", {}, 0, 0x00, 0, 44100, {63}, 0, {{0, 255, 255, 1, 1}}, 44100},
    // No sustain (mode 1): 0 -> 255 by 63 every frame, 255 -> 128 by 7
    // every 512 (19 steps), 128 -> 0 by 4 (32 steps), whatever the key does.
    {"OneShotRunsWithoutWaiting", {{0, 64}, {10, 32}, {30, 0}}, 0, 0x01, 0, 44100, {63, 199, 196}, 0,
     {{0, 0, 255, 63, 1}, {5, 255, 128, 7, 512}, {5 + 19 * 512, 128, 0, 4, 512}}, 5 + 19 * 512 + 32 * 512},
};

void PrintTo(const EnvelopeCase& c, std::ostream* os) { *os << c.name; }

class EnvelopeTest : public PlaybackTest, public ::testing::WithParamInterface<EnvelopeCase> {};

TEST_P(EnvelopeTest, LevelsFollowTheModel) {
    const EnvelopeCase& c = GetParam();
    // A constant sample shows the gain in every frame.
    xibuild::Instrument in = instrumentOf(looped16(std::vector<std::int16_t>(1000, 16384)));
    in.volumeEnvelope = c.points;
    in.volumeSustainPoint = c.sustainPoint;
    in.volumeType = c.volumeType;
    in.volumeFadeout = c.fadeout;
    const LoadedBank loaded = convertOne(in);
    const fenwaro::PlaybackProgram& program = loaded.bank.programs.at(0);
    ASSERT_EQ(program.envelopes.size(), 1u);
    std::vector<std::uint16_t> rates;
    for (const auto& p : program.envelopes[0].attack) rates.push_back(p.rate);
    for (const auto& p : program.envelopes[0].release) rates.push_back(p.rate);
    EXPECT_EQ(rates, c.rates);
    ASSERT_EQ(program.waves.at(0).fadeoutLevel, c.fadeoutLevel);

    const std::vector<float> left = channelOf(
        fenwaro::renderNote(loaded.bank, 0, 60, 127, static_cast<double>(c.keyUpFrame) / 44100.0, 2.0), 0);
    const float full = 16384.0f / 32767.0f;
    int wrong = 0;
    for (std::int64_t t = 0; t < c.silentFrom && wrong < 5; ++t) {
        double expected = modelLevel(c.segments, t) / 255.0;
        // The first fade step falls on the key-up frame itself.
        if (c.fadeoutLevel > 0 && t >= c.keyUpFrame)
            expected *= std::max(0.0, 127.0 - 2.0 * c.fadeoutLevel * static_cast<double>(1 + (t - c.keyUpFrame) / 882)) / 127.0;
        const double measured = left.at(static_cast<std::size_t>(t)) / full;
        const bool ok = expected > 1.0 / 16 ? std::fabs(20 * std::log10(measured / expected)) <= 1.0
                                            : std::fabs(measured - expected) <= 1.0 / 256;
        if (!ok) {
            ADD_FAILURE() << "frame " << t << ": level " << measured << ", the model says " << expected;
            ++wrong;
        }
    }
    std::size_t lastSound = 0;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i] != 0.0f) lastSound = i;
    EXPECT_GE(static_cast<std::int64_t>(lastSound) + 1, c.silentFrom - 882);
    EXPECT_LE(static_cast<std::int64_t>(lastSound) + 1, c.silentFrom + 882);
}

INSTANTIATE_TEST_SUITE_P(Envelopes, EnvelopeTest, ::testing::ValuesIn(envelopeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fade after key-up, frame by frame, as the tracker runs it: the factor
// (in 127ths) drops by 2 x fadeoutLevel on the key-up frame itself and then
// every 882 frames. The envelope jumps to 255 and holds there, so the gain is
// the fade factor alone.
struct FadeCase {
    int fadeoutLevel;
    std::vector<std::pair<std::int64_t, int>> units;  // frame after key-up, fade factor x 127
    std::int64_t ends;                                // frames after key-up until silence; -1: never
};

// The gain the runner gives at every frame of a note held for keyUpFrame
// frames, for `frames` frames or until it ends.
std::vector<float> gainsOf(const fenwaro::PlaybackEnvelope& envelope, std::uint8_t fadeoutLevel, std::int64_t keyUpFrame,
                           std::int64_t frames) {
    std::vector<float> gains;
    fenwaro::EnvelopeRunner run;
    run.start(envelope, fadeoutLevel);
    for (std::int64_t f = 0; f < frames; ++f) {
        if (f == keyUpFrame) run.keyUp();
        if (run.ended()) break;
        gains.push_back(run.gain());
        run.advance(1);
    }
    return gains;
}

TEST(EnvelopeFade, FirstStepFallsOnTheKeyUpFrame) {
    fenwaro::PlaybackEnvelope held;
    held.attack = {{255, 0}};
    constexpr std::int64_t keyUp = 1000;
    const FadeCase cases[] = {
        // 127 - 2 = 125 at once, 123 a tick later; the 64th drop (127 - 128 < 0), 63 ticks on, ends it.
        {1, {{-1, 127}, {0, 125}, {881, 125}, {882, 123}, {62 * 882, 1}}, 63 * 882},
        // 127 - 16 = 111 at once; the eighth drop, 7 ticks on, ends it.
        {8, {{-1, 127}, {0, 111}, {882, 95}, {6 * 882, 15}}, 7 * 882},
        // 2 x 64 = 128 is more than the whole factor: silent from the key-up frame.
        {64, {{-1, 127}}, 0},
        {0, {{-1, 127}, {0, 127}, {100 * 882, 127}}, -1},
    };
    for (const FadeCase& c : cases) {
        const std::vector<float> gains =
            gainsOf(held, static_cast<std::uint8_t>(c.fadeoutLevel), keyUp, keyUp + 100 * 882 + 1);
        for (const auto& [after, units] : c.units)
            EXPECT_NEAR(gains.at(static_cast<std::size_t>(keyUp + after)), units / 127.0, 1e-6)
                << "fadeoutLevel " << c.fadeoutLevel << ", " << after << " frames after key-up";
        const std::int64_t sounding = c.ends < 0 ? keyUp + 100 * 882 + 1 : keyUp + c.ends;
        EXPECT_EQ(static_cast<std::int64_t>(gains.size()), sounding) << "fadeoutLevel " << c.fadeoutLevel;
    }
}

// Banks built here for the channel controls: program 1 a looped sine of
// period 64 (130.67 Hz at key 60), program 2 one of period 32, envelope off
// unless given.
PlaybackBank sineBank(const std::vector<fenwaro::PlaybackEnvelope>& envelopes = {}, int firstNumber = 1) {
    PlaybackBank bank;
    for (int period : {64, 32}) {
        fenwaro::PlaybackProgram p;
        p.number = firstNumber + (period == 64 ? 0 : 1);
        p.envelopes = envelopes;
        fenwaro::PlaybackWave w;
        w.samples = std::make_shared<std::vector<std::int16_t>>(sine16(static_cast<std::size_t>(period) * 16, period, 16384));
        w.loop = fenwaro::LoopKind::forward;
        w.loopEnd = period * 16 * 16;
        w.pitchRatio = 1412722;
        w.highKey = 255;
        p.waves.push_back(w);
        bank.programs.push_back(p);
    }
    return bank;
}

MidiMessage message(double seconds, std::uint8_t status, std::uint8_t data1, std::uint8_t data2 = 0) {
    return {seconds, status, data1, data2};
}

Rendering play(const PlaybackBank& bank, std::vector<MidiMessage> messages, double length, double gainDb = 0) {
    MidiSong song;
    song.messages = std::move(messages);
    song.lengthSeconds = length;
    return fenwaro::renderSong(bank, song, 0.0, gainDb);
}

double hzIn(const Rendering& r, double from, double to) {
    return zeroCrossingFrequency(channelOf(r.samples, 0), static_cast<std::size_t>(from * 44100),
                                 static_cast<std::size_t>(to * 44100));
}

float peakIn(const Rendering& r, int channel, double from, double to) {
    return peakOf(channelOf(r.samples, channel), static_cast<std::size_t>(from * 44100), static_cast<std::size_t>(to * 44100));
}

TEST(SynthControls, PitchBendSpansTwoSemitonesAndResetCentresIt) {
    const PlaybackBank bank = sineBank();
    const Rendering r = play(bank,
                             {message(0, 0x90, 60, 127), message(1, 0xE0, 0x7F, 0x7F), message(2, 0xE0, 0, 0),
                              message(3, 0xB0, 121, 0)},
                             4);
    const double base = 8363.0 / 64;
    EXPECT_LT(std::fabs(centsBetween(hzIn(r, 0.1, 0.95), base)), 1.0);
    EXPECT_LT(std::fabs(centsBetween(hzIn(r, 1.1, 1.95), base * std::pow(2.0, 2.0 * 8191 / 8192 / 12))), 1.0);
    EXPECT_LT(std::fabs(centsBetween(hzIn(r, 2.1, 2.95), base * std::pow(2.0, -2.0 / 12))), 1.0);
    EXPECT_LT(std::fabs(centsBetween(hzIn(r, 3.1, 3.95), base)), 1.0);
}

TEST(SynthControls, VolumeVelocityPanAndGain) {
    const PlaybackBank bank = sineBank();
    const float full = 16384.0f / 32767.0f;
    // Centre: both sides unscaled; volume 64 and velocity 64 each scale by
    // 64/127; pan 0 puts all the power left (sqrt 2 there, nothing right).
    const Rendering r = play(bank,
                             {message(0, 0x90, 60, 127), message(1, 0xB0, 7, 64), message(2, 0xB0, 7, 127),
                              message(2, 0xB0, 10, 0), message(3, 0xB0, 10, 64), message(3, 0x80, 60),
                              message(3, 0x90, 60, 64)},
                             4);
    EXPECT_NEAR(peakIn(r, 0, 0.1, 0.9), full, 1e-3);
    EXPECT_NEAR(peakIn(r, 1, 0.1, 0.9), full, 1e-3);
    EXPECT_NEAR(peakIn(r, 0, 1.1, 1.9), full * 64 / 127, 1e-3);
    EXPECT_NEAR(peakIn(r, 0, 2.1, 2.9), full * std::sqrt(2.0f), 1e-3);
    EXPECT_EQ(peakIn(r, 1, 2.1, 2.9), 0.0f);
    EXPECT_NEAR(peakIn(r, 1, 3.1, 3.9), full * 64 / 127, 1e-3);
    // -6.0206 dB is half.
    const Rendering quiet = play(bank, {message(0, 0x90, 60, 127)}, 1, -20 * std::log10(2.0));
    EXPECT_NEAR(peakIn(quiet, 0, 0.1, 0.9), full / 2, 1e-3);
}

TEST(SynthControls, ClippedSamplesAreCountedAndHeldAtFullScale) {
    const PlaybackBank bank = sineBank();
    // Two full voices of the same sine at +6 dB: 4 x 0.5 at the peaks.
    const Rendering r = play(bank, {message(0, 0x90, 60, 127), message(0, 0x91, 60, 127)}, 1, 6.0);
    EXPECT_GT(r.clippedSamples, 0u);
    const std::vector<float> left = channelOf(r.samples, 0);
    EXPECT_EQ(*std::max_element(left.begin(), left.end()), 1.0f);
    EXPECT_EQ(*std::min_element(left.begin(), left.end()), -32768.0f / 32767);
    const Rendering clean = play(bank, {message(0, 0x90, 60, 127)}, 1);
    EXPECT_EQ(clean.clippedSamples, 0u);
    // The peak before clipping: 16384/32767 here, twice that at +6 dB (x
    // 1.9953) there, less what interpolation between the sine's samples cuts off.
    EXPECT_NEAR(clean.peak, 16384.0 / 32767, 0.0005);
    EXPECT_NEAR(r.peak, 2 * 16384.0 / 32767 * std::pow(10.0, 6.0 / 20), 0.002);
}

// The gain, in tenths of a dB, that keeps a render within full scale: a
// peak of 2.0 is 6.02 dB over, so 6.1 dB down; 0.5 is 6.02 dB under, so 6.0
// up; 1.0233 is 0.20006 dB over, so at +3 dB 0.3 down; a peak exactly 0.35
// or 0.3 dB over goes 0.4 down, as 0.3 would land it on full scale itself.
TEST(SynthControls, GainWithinFullScaleInTenthsOfADb) {
    struct Case {
        double peak;
        double gainDb;
        double expected;
    };
    const Case cases[] = {
        {2.0, 0, -6.1}, {0.5, 0, 6.0}, {1.0233, 3, 2.7}, {std::pow(10.0, 0.35 / 20), 0, -0.4},
        {std::pow(10.0, 0.3 / 20), -10, -10.4}, {0.0, 5, 5.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fenwaro::gainWithinFullScale(c.peak, c.gainDb), c.expected, 1e-9) << c.peak << " at " << c.gainDb;
}

TEST(SynthControls, SustainPedalAndAllNotesOff) {
    const PlaybackBank bank = sineBank();
    const Rendering r = play(bank,
                             {message(0, 0xB0, 64, 127), message(0, 0x90, 60, 127), message(0.5, 0x80, 60),
                              message(1, 0xB0, 64, 0), message(2, 0x90, 60, 127), message(2.5, 0xB0, 123, 0)},
                             3);
    EXPECT_GT(peakIn(r, 0, 0.6, 0.99), 0.4f);  // held by the pedal after its key-up
    EXPECT_EQ(peakIn(r, 0, 1.0, 1.99), 0.0f);  // pedal up: the key is up
    EXPECT_GT(peakIn(r, 0, 2.1, 2.49), 0.4f);
    EXPECT_EQ(peakIn(r, 0, 2.5, 3.0), 0.0f);  // all notes off
}

TEST(SynthControls, ProgramChangeToAProgramTheBankLacksSilencesTheChannel) {
    const PlaybackBank bank = sineBank();
    const Rendering r = play(bank,
                             {message(0, 0xC0, 1), message(0, 0x90, 60, 127), message(1, 0x80, 60),
                              message(1, 0xC0, 49), message(1, 0x90, 60, 127), message(1.5, 0x90, 62, 127),
                              message(2, 0xC0, 0), message(2, 0x90, 64, 127)},
                             3);
    EXPECT_LT(std::fabs(centsBetween(hzIn(r, 0.1, 0.95), 8363.0 / 32)), 1.0);  // program 2
    EXPECT_EQ(peakIn(r, 0, 1.0, 1.99), 0.0f);
    EXPECT_LT(std::fabs(centsBetween(hzIn(r, 2.1, 2.95), 8363.0 / 64 * std::pow(2.0, 4.0 / 12))), 1.0);
    EXPECT_EQ(r.notices, (std::vector<std::string>{"channel 1: program change to 50, which the bank lacks: the channel is silent"}));
}

TEST(SynthControls, ChannelsStartOnProgramOne) {
    const Rendering r = play(sineBank(), {message(0, 0x99, 60, 127)}, 1);
    EXPECT_LT(std::fabs(centsBetween(hzIn(r, 0.1, 0.95), 8363.0 / 64)), 1.0);
    // A bank without program 1: silent until a program change, said once.
    const Rendering none = play(sineBank({}, 5),
                                {message(0, 0x90, 60, 127), message(0.2, 0x90, 62, 127), message(0.5, 0xC0, 4),
                                 message(0.5, 0x90, 64, 127)},
                                1);
    EXPECT_EQ(peakIn(none, 0, 0, 0.49), 0.0f);
    EXPECT_GT(peakIn(none, 0, 0.5, 1.0), 0.4f);
    EXPECT_EQ(none.notices, (std::vector<std::string>{"channel 1: the bank has no program 1: the channel is silent"}));
}

// Drum key k is program 128 + k from 0, number 129 + k here: in a bank with
// one, channel 10 plays key k on it at key k, with the channel's volume and
// pan, and a program change there selects nothing. Program 1 is the sine of
// period 64, drum key 36 the one of period 32: at key 36, two octaves below
// key 60, 8363 / 64 / 4 Hz and 8363 / 32 / 4 Hz.
TEST(SynthDrums, ChannelTenPlaysEachKeysDrumInABankWithDrums) {
    PlaybackBank drums = sineBank();
    drums.programs[1].number = 165;
    const double program1 = 8363.0 / 64 / 4;
    const double drum36 = 8363.0 / 32 / 4;
    const std::vector<MidiMessage> song = {
        message(0, 0x99, 36, 127),   message(1, 0x89, 36),       message(1, 0xC9, 0),  // program 1 on channel 10: nothing
        message(1, 0x99, 36, 127),   message(2, 0x89, 36),       message(2, 0xB9, 7, 64),
        message(2, 0xB9, 10, 0),     message(2, 0x99, 36, 127),  message(3, 0x89, 36),
        message(3, 0x99, 38, 127),   message(3.5, 0x99, 38, 127), message(3.9, 0x89, 38),
        message(4, 0x90, 36, 127),   message(4.9, 0x80, 36)};
    const Rendering r = play(drums, song, 5);
    EXPECT_LT(std::fabs(centsBetween(hzIn(r, 0.1, 0.95), drum36)), 1.0);
    EXPECT_LT(std::fabs(centsBetween(hzIn(r, 1.1, 1.95), drum36)), 1.0);
    // Volume 64 and pan 0: 64/127 of full level, all on the left.
    const float full = 16384.0f / 32767.0f;
    EXPECT_NEAR(peakIn(r, 0, 2.1, 2.9), full * std::sqrt(2.0f) * 64 / 127, 1e-3);
    EXPECT_EQ(peakIn(r, 1, 2.1, 2.9), 0.0f);
    EXPECT_EQ(peakIn(r, 0, 3.0, 3.99), 0.0f);  // no drum key 38
    EXPECT_LT(std::fabs(centsBetween(hzIn(r, 4.1, 4.85), program1)), 1.0);  // channel 1 keeps its program
    EXPECT_EQ(r.notices,
              (std::vector<std::string>{"channel 10: the bank has no drum key 38 (Acoustic Snare): the note is silent"}));

    // Without a drum key, channel 10 plays as channel 1 does, program changes and all.
    const PlaybackBank melodic = sineBank();
    std::vector<MidiMessage> onTen = song;
    std::vector<MidiMessage> onOne = song;
    for (MidiMessage& m : onOne) m.status &= 0xF0;
    for (MidiMessage& m : onTen) m.status = static_cast<std::uint8_t>((m.status & 0xF0) | 9);
    const Rendering ten = play(melodic, onTen, 5);
    const Rendering one = play(melodic, onOne, 5);
    EXPECT_GT(peakIn(ten, 0, 0.1, 0.9), 0.4f);
    EXPECT_LT(std::fabs(centsBetween(hzIn(ten, 0.1, 0.95), program1)), 1.0);
    EXPECT_EQ(ten.samples, one.samples);
}

TEST(SynthControls, AKeyOutsideEveryWaveIsSilentAndSaidOnce) {
    PlaybackBank bank = sineBank();
    bank.programs[0].waves[0].lowKey = 40;
    bank.programs[0].waves[0].highKey = 80;
    const Rendering r = play(bank, {message(0, 0x90, 30, 127), message(0.5, 0x90, 30, 127), message(0.5, 0x90, 81, 127)}, 1);
    EXPECT_EQ(peakIn(r, 0, 0, 1), 0.0f);
    EXPECT_EQ(r.notices, (std::vector<std::string>{"program 1 has no wave for key 30: the note is silent",
                                                   "program 1 has no wave for key 81: the note is silent"}));
}

TEST(SynthControls, AWaveWithoutDataIsSilentAndSaidOnce) {
    PlaybackBank bank = sineBank();
    bank.programs[0].waves[0].samples.reset();
    const Rendering r = play(bank, {message(0, 0x90, 60, 127), message(0.5, 0x90, 60, 127)}, 1);
    EXPECT_EQ(peakIn(r, 0, 0, 1), 0.0f);
    EXPECT_EQ(r.notices, (std::vector<std::string>{"program 1 has no sample data for key 60: the note is silent"}));
}

// The layer's centre key and scale move the pitch as the format says:
// f(K) = f(c) x 2^(((K - c) x freqScale / 1024) / 12), f(c) equal-tempered
// with key 69 at 440 Hz. The sine of period 64 sounds at 8363 / 64 Hz at key
// 60 about key 69 at a semitone a key.
TEST(SynthPitch, TheLayersCentreKeyAndScale) {
    struct Case {
        int freqCenter;
        int freqScale;
        int key;
        double semitonesAbove;  // over 8363 / 64 Hz
    };
    const Case cases[] = {
        {69, 1024, 60, 0},    // the converter's layer
        {69, 512, 60, 4.5},   // half as far below key 69
        {60, 2048, 72, 24},   // twice as far above key 60
        {60, 2048, 48, -24},
        {72, 0, 40, 12},      // no scaling: every key sounds as key 72, an octave above key 60
    };
    for (const Case& c : cases) {
        PlaybackBank bank = sineBank();
        bank.programs[0].freqCenter = static_cast<std::uint8_t>(c.freqCenter);
        bank.programs[0].freqScale = static_cast<std::uint16_t>(c.freqScale);
        const Rendering r = play(bank, {message(0, 0x90, static_cast<std::uint8_t>(c.key), 127)}, 1);
        EXPECT_LT(std::fabs(centsBetween(hzIn(r, 0.1, 0.95), 8363.0 / 64 * std::pow(2.0, c.semitonesAbove / 12))), 1.0)
            << "key " << c.key << " about key " << c.freqCenter << " at " << c.freqScale;
    }
}

// Frequencies of sine keys 48, 50, ... for the voice-stealing tests.
double keyHz(int key) { return trackerHz(key, 0, 0, 64); }

TEST(SynthVoices, AReleasedVoiceGivesWayBeforeTheOldest) {
    // A long release keeps the released note sounding: 255 -> 0 by 1 every 512 frames.
    fenwaro::PlaybackEnvelope slow;
    slow.attack = {{255, 63}};
    slow.release = {{0, 193}};
    const PlaybackBank bank = sineBank({slow});
    std::vector<MidiMessage> m;
    for (int i = 0; i < 32; ++i) m.push_back(message(0.01 * i, 0x90, static_cast<std::uint8_t>(48 + 2 * i), 100));
    // Two notes let go: note 10 (key 68) is the older of them, though let go last.
    m.push_back(message(0.35, 0x80, 48 + 2 * 20));
    m.push_back(message(0.4, 0x80, 48 + 2 * 10));
    m.push_back(message(0.5, 0x90, 120, 100));
    const Rendering r = play(bank, m, 2.5, -30);
    const std::vector<float> left = channelOf(r.samples, 0);
    const double full = 100.0 / 127 * 16384 / 32767 * std::pow(10.0, -1.5);
    EXPECT_GT(amplitudeAt(left, 44100, 110250, keyHz(48)), 0.5 * full);   // the oldest stays
    EXPECT_LT(amplitudeAt(left, 44100, 110250, keyHz(68)), 0.01 * full);  // the oldest released one is gone
    EXPECT_GT(amplitudeAt(left, 44100, 110250, keyHz(88)), 0.3 * full);   // the newer released one still sounds
    EXPECT_GT(amplitudeAt(left, 44100, 110250, keyHz(120)), 0.5 * full);
    // Before the new note the released one was still sounding.
    EXPECT_GT(amplitudeAt(left, 17640, 22050, keyHz(68)), 0.5 * full);
}

TEST(SynthVoices, FortyNotesLeaveTheThirtyTwoNewest) {
    const PlaybackBank bank = sineBank();
    std::vector<MidiMessage> m;
    for (int i = 0; i < 40; ++i) m.push_back(message(0.01 * i, 0x90, static_cast<std::uint8_t>(48 + 2 * i), 127));
    const Rendering r = play(bank, m, 3.0, -30);
    const std::vector<float> left = channelOf(r.samples, 0);
    const double full = 16384.0 / 32767 * std::pow(10.0, -1.5);
    for (int i = 0; i < 40; ++i) {
        const double a = amplitudeAt(left, 44100, 132300, keyHz(48 + 2 * i));
        if (i < 8)
            EXPECT_LT(a, 0.01 * full) << "note " << i << " (key " << 48 + 2 * i << ") should have been stolen";
        else
            EXPECT_NEAR(a, full, 0.05 * full) << "note " << i << " (key " << 48 + 2 * i << ")";
    }
    EXPECT_EQ(r.clippedSamples, 0u);
}

// Notes on the beats of a song whose tempo changes from 120 to 80 to 200
// beats a minute: onsets within a millisecond of their times.
TEST(SongRender, OnsetsFallOnTheirTimes) {
    PlaybackBank bank = sineBank();
    // A cosine starts at its peak, so the onset is the note's first frame.
    bank.programs[0].waves[0].samples = std::make_shared<std::vector<std::int16_t>>(sine16(1024, 64, 16384, pi / 2));
    std::vector<double> times;
    for (int beat = 0; beat < 12; ++beat)
        times.push_back(beat < 4 ? 0.5 * beat : beat < 8 ? 2.0 + 0.75 * (beat - 4) : 5.0 + 0.3 * (beat - 8));
    std::vector<MidiMessage> m;
    for (double t : times) {
        m.push_back(message(t, 0x90, 60, 127));
        m.push_back(message(t + 0.1, 0x90, 60, 0));
    }
    const Rendering r = play(bank, m, 6.2);
    EXPECT_EQ(r.frames(), 273420u);  // 6.2 s
    const std::vector<std::size_t> found = onsets(channelOf(r.samples, 0), 0.25f, 441);
    ASSERT_EQ(found.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        EXPECT_NEAR(static_cast<double>(found[i]) / 44100.0, times[i], 0.001) << "beat " << i;
}

TEST(SongRender, EndsAtTheLastEventPlusTheRelease) {
    MidiSong song;
    song.messages = {message(0, 0x90, 60, 127), message(1.25, 0x80, 60)};
    song.lengthSeconds = 1.5;
    EXPECT_EQ(fenwaro::renderSong(sineBank(), song, 0.5).frames(), 88200u);
    song.lengthSeconds = 0;  // the messages alone set the end
    EXPECT_EQ(fenwaro::renderSong(sineBank(), song, 0.5).frames(), 77175u);
}

}  // namespace
