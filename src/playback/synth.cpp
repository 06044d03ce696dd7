/*
 * Turns channel messages into sound: note calls claim and set up voices, and render mixes the
 * active ones into interleaved stereo. A note passes from programFor through soundingWave to
 * voiceToStart, then Voice::setWave lays out the loop and the envelope starts. Rendering goes the
 * other way: renderVoice cuts the time into stretches of constant gain and Voice::play mixes each
 * stretch from the wave. Pan and bend changes are pushed to sounding voices, while volume is read
 * again at each stretch. The voices and channels are shared without a lock, so messages and render
 * calls must not overlap.
 */
#include "playback/synth.h"

#include "playback/pitch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fenwaro {

namespace {

constexpr double pi = 3.14159265358979323846;
// Positions and increments hold whole samples in the upper 32 bits and the fraction of a sample in
// the lower 32.
constexpr int fractionBits = 32;
constexpr double fixedOne = 4294967296.0;  // 2^32
constexpr std::size_t blockFrames = 512;

// Loop points have 4 fraction bits, and 28 more make 32: 24 sixteenths, or 1.5 samples, become 24
// << 28 = 1.5 x 2^32.
std::uint64_t fromSixteenths(std::int64_t sixteenths) { return static_cast<std::uint64_t>(sixteenths) << 28; }
std::uint64_t fromSamples(std::int64_t samples) { return static_cast<std::uint64_t>(samples) << fractionBits; }

// The fraction of a position as a float in [0, 1); through a signed
// conversion, which is one instruction.
inline float fractionOf(std::uint64_t position) {
    // Dropping the lowest bit makes the value fit a signed integer: a low word of 0x80000000
    // becomes 0x40000000, and times 2^-31 that is 0.5.
    return static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(position) >> 1)) * (1.0f / 2147483648.0f);
}

// Adds `frames` frames of linear interpolation from position p on; with
// Mirror, virtual index j reads data[base - j] and its neighbour
// data[base - j - 1]. Returns the position after them.
template <bool Mirror>
inline std::uint64_t mixFrames(const std::int16_t* data, std::int64_t base, std::uint64_t p, std::uint64_t increment,
                               float* out, std::uint64_t frames, float left, float right) {
    // Shared by both loops: the vector loop stops when fewer than four frames remain, and the
    // plain loop takes the rest, or the whole run without SSE2.
    std::uint64_t k = 0;
#if defined(__SSE2__)
    // Four frames at a time: a frame's two samples come in one 32-bit load,
    // the fractions from a vector of the positions' low words.
    const __m128 gains = _mm_setr_ps(left, right, left, right);
    const __m128 scale = _mm_set1_ps(1.0f / 2147483648.0f);
    const auto low32 = [](std::uint64_t x) { return static_cast<int>(static_cast<std::uint32_t>(x)); };
    // This vector holds fractions only and wraps modulo 2^32; the carries into whole samples are
    // kept by p.
    __m128i lows = _mm_setr_epi32(low32(p), low32(p + increment), low32(p + 2 * increment), low32(p + 3 * increment));
    const __m128i step = _mm_set1_epi32(low32(4 * increment));
    // Both samples of the pair must lie within data. In the mirror the neighbour is the sample
    // before, so the load starts there and the sample itself is the upper half.
    auto pair = [&](std::uint64_t position) {
        const auto j = static_cast<std::int64_t>(position >> 32);
        std::int32_t w;
        std::memcpy(&w, data + (Mirror ? base - j - 1 : j), sizeof w);
        return w;
    };
    for (; k + 4 <= frames; k += 4) {
        const __m128i v = _mm_setr_epi32(pair(p), pair(p + increment), pair(p + 2 * increment), pair(p + 3 * increment));
        // Moving the lower half up and arithmetically back down extends its sign; the upper half
        // needs only the way down.
        const __m128i first = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
        const __m128i second = _mm_srai_epi32(v, 16);
        const __m128 a = _mm_cvtepi32_ps(Mirror ? second : first);
        const __m128 b = _mm_cvtepi32_ps(Mirror ? first : second);
        const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(lows, 1)), scale);
        const __m128 s = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), f));
        // Doubling gives s0 s0 s1 s1, which lines up with the gains left, right, left, right.
        _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), _mm_mul_ps(_mm_unpacklo_ps(s, s), gains)));
        _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), _mm_mul_ps(_mm_unpackhi_ps(s, s), gains)));
        lows = _mm_add_epi32(lows, step);
        p += 4 * increment;
        out += 8;
    }
#endif
    for (; k < frames; ++k) {
        const auto j = static_cast<std::int64_t>(p >> 32);
        const auto a = static_cast<float>(data[Mirror ? base - j : j]);
        const auto b = static_cast<float>(data[Mirror ? base - j - 1 : j + 1]);
        const float s = a + (b - a) * fractionOf(p);
        out[0] += s * left;
        out[1] += s * right;
        out += 2;
        p += increment;
    }
    return p;
}

}  // namespace

// A sounding note. Its position runs through a virtual sample that is the
// data, then the loop over and over: for a bidirectional loop, the loop and
// its mirror image, so that the position only ever moves forward.
struct Synth::Voice {
    // Set last in noteOn; cleared by play when a one-shot sample ends and by renderVoice when the
    // envelope has ended.
    bool active = false;
    int channel = 0;
    int key = 0;
    int velocity = 0;
    // A running start number: the smaller it is, the older the note.
    std::uint64_t age = 0;
    bool pedalHeld = false;  // its key went up while the pedal was down
    // Points into the bank's program list, which must therefore stay unchanged while the voice
    // sounds.
    const PlaybackProgram* program = nullptr;
    const PlaybackWave* wave = nullptr;
    EnvelopeRunner envelope;

    const std::int16_t* data = nullptr;
    std::int64_t length = 0;  // samples
    LoopKind loop = LoopKind::none;
    double loopStart = 0;  // in samples, for the few frames at the loop's ends
    double loopEnd = 0;
    std::uint64_t endFixed = 0;        // one-shot: the data's end
    std::uint64_t wrapFixed = 0;       // loops: where the position goes back by one period
    std::uint64_t loopStartFixed = 0;
    std::uint64_t periodFixed = 0;
    // Below forwardLimit a frame reads two samples of the data as they lie.
    std::uint64_t forwardLimit = 0;
    // Between these (a bidirectional loop on whole samples) it reads two
    // samples of the mirror image.
    bool mirrorFast = false;
    std::uint64_t mirrorBegin = 0;
    std::uint64_t mirrorLimit = 0;
    std::int64_t mirrorBase = 0;  // virtual index j reads data[mirrorBase - j]

    std::uint64_t position = 0;
    std::uint64_t increment = 0;
    double baseIncrement = 0;  // samples per frame before the pitch bend
    float velocityGain = 0;
    float panLeft = 1;
    float panRight = 1;

    // Interpolates at a fractional place, for loops whose ends fall between samples. Both indices
    // stop at the last sample, so nothing past the data is read.
    float dataAt(double x) const {
        if (x < 0) x = 0;
        const auto i = static_cast<std::int64_t>(x);
        const auto f = static_cast<float>(x - static_cast<double>(i));
        const float a = data[std::min(i, length - 1)];
        const float b = data[std::min(i + 1, length - 1)];
        return a + (b - a) * f;
    }

    // The virtual sample at index j.
    float virtualAt(std::int64_t j) const {
        const auto x = static_cast<double>(j);
        switch (loop) {
        case LoopKind::none:
            // Past the end there is silence, so the last sample is interpolated towards zero.
            return j < length ? static_cast<float>(data[j]) : 0.0f;
        case LoopKind::forward: {
            if (x < loopEnd) return static_cast<float>(data[j]);
            const double span = loopEnd - loopStart;
            // With a loop from 2 to 5.5, index 6 gives 2 + fmod(4, 3.5) = 2.5, halfway between
            // samples 2 and 3.
            return dataAt(loopStart + std::fmod(x - loopStart, span));
        }
        case LoopKind::bidirectional: {
            if (x < loopEnd) return static_cast<float>(data[j]);
            const double span = loopEnd - loopStart;
            // With a loop from 2 to 6, index 6 folds to 6 and reads 12 - 1 - 6 = 5, index 9 reads
            // 2, and index 10 folds to 2: the samples at both ends sound twice in a row.
            const double folded = loopStart + std::fmod(x - loopStart, 2 * span);
            return folded < loopEnd ? dataAt(folded) : dataAt(2 * loopEnd - 1 - folded);
        }
        }
        return 0.0f;
    }

    // Sets up the geometry of the wave; false when it has nothing to play.
    bool setWave(const PlaybackWave& w) {
        wave = &w;
        data = w.data().data();
        length = static_cast<std::int64_t>(w.data().size());
        if (length == 0 || w.pitchRatio <= 0) return false;
        // The end is held within the data first and the start within that end, so the difference
        // is never negative.
        const std::int64_t end16 = std::clamp<std::int64_t>(w.loopEnd, 0, 16 * length);
        const std::int64_t start16 = std::clamp<std::int64_t>(w.loopStart, 0, end16);
        // An empty loop plays as a one-shot, which keeps periodFixed above zero for the modulo in
        // wrap.
        loop = end16 > start16 ? w.loop : LoopKind::none;
        endFixed = fromSamples(length);
        forwardLimit = fromSamples(length - 1);
        mirrorFast = false;
        if (loop == LoopKind::none) return true;
        loopStart = static_cast<double>(start16) / 16.0;
        loopEnd = static_cast<double>(end16) / 16.0;
        loopStartFixed = fromSixteenths(start16);
        const std::uint64_t endFixedLoop = fromSixteenths(end16);
        const std::uint64_t span = endFixedLoop - loopStartFixed;
        // The last whole sample before the loop end still has a real neighbour.
        const std::int64_t firstVirtual = (end16 + 15) / 16;
        // For an end at 5.5 samples, firstVirtual is 6 and the limit 5: a frame at 4.9 reads
        // samples 4 and 5, while one at 5.0 would need index 6, beyond the loop.
        forwardLimit = firstVirtual >= 1 ? fromSamples(firstVirtual - 1) : 0;
        if (loop == LoopKind::forward) {
            wrapFixed = endFixedLoop;
            periodFixed = span;
        } else {
            wrapFixed = endFixedLoop + span;
            periodFixed = 2 * span;
            // Only with both ends on whole samples does the mirror image fall on stored samples;
            // otherwise its frames go through virtualAt.
            if (end16 % 16 == 0 && start16 % 16 == 0) {
                const std::int64_t e = end16 / 16;
                const std::int64_t s = start16 / 16;
                mirrorFast = true;
                mirrorBegin = fromSamples(e);
                // For a loop from 2 to 6 the fast stretch is 6 to 9 with base 11: index 8 reads
                // samples 3 and 2. Index 9 is left out because its neighbour, index 10, is the
                // loop start again.
                mirrorLimit = fromSamples(2 * e - s - 1);
                mirrorBase = 2 * e - 1;
            }
        }
        return true;
    }

    // Back into the loop after the position passed its wrap point; false when
    // a one-shot sample has reached its end.
    bool wrap() {
        if (loop == LoopKind::none) return position < endFixed;
        // A modulo, not one subtraction, since a single step may be longer than a short loop's
        // period.
        if (position >= wrapFixed) position = loopStartFixed + (position - loopStartFixed) % periodFixed;
        return true;
    }

    // Adds up to n frames at constant gains; returns the frames played, fewer
    // when a one-shot sample ends.
    int play(float* out, int n, float left, float right) {
        int done = 0;
        while (done < n) {
            const std::uint64_t pos = position;
            std::uint64_t run = 0;
            if (pos < forwardLimit) {
                // Counts the frames that start below the limit: 10 units away at an increment of 3
                // they start at 0, 3, 6 and 9, so (10 - 1) / 3 + 1 = 4. The increment must not be
                // zero, which updatePitch ensures.
                run = std::min<std::uint64_t>((forwardLimit - 1 - pos) / increment + 1, static_cast<std::uint64_t>(n - done));
                position = mixFrames<false>(data, 0, pos, increment, out + 2 * done, run, left, right);
            } else if (mirrorFast && pos >= mirrorBegin && pos < mirrorLimit) {
                run = std::min<std::uint64_t>((mirrorLimit - 1 - pos) / increment + 1, static_cast<std::uint64_t>(n - done));
                position = mixFrames<true>(data, mirrorBase, pos, increment, out + 2 * done, run, left, right);
            } else {
                // A frame at an end of the loop or of the data.
                const auto i = static_cast<std::int64_t>(pos >> fractionBits);
                const float a = virtualAt(i);
                const float s = a + (virtualAt(i + 1) - a) * fractionOf(pos);
                out[2 * done] += s * left;
                out[2 * done + 1] += s * right;
                position = pos + increment;
                run = 1;
            }
            done += static_cast<int>(run);
            // Checked after each run, so that the next one starts from a position already back
            // inside the loop.
            if (!wrap()) {
                // If the end falls exactly on frame n, the count returned is still n, and only
                // this flag tells the caller.
                active = false;
                break;
            }
        }
        return done;
    }
};

Synth::Synth(const PlaybackBank& bank, double gainDb, Notices notices)
    : bank_(bank), gain_(static_cast<float>(std::pow(10.0, std::clamp(gainDb, -240.0, 240.0) / 20.0))), voices_(voiceCount),
      notices_(notices) {
    const auto first = bank_.indexOf(1);
    for (Channel& c : channels_) c.program = first ? static_cast<std::ptrdiff_t>(*first) : -1;
    drums_ = bank_.hasDrums();
    for (int key = 0; key < 128; ++key) {
        // Looked up once here, so that a drum note costs only an array read.
        const auto index = bank_.indexOf(drumProgramNumber(key));
        drumPrograms_[static_cast<std::size_t>(key)] = index ? static_cast<std::ptrdiff_t>(*index) : -1;
    }
    silences_.reserve(64);
}

// Defined here because the vector of voices needs the complete Voice type to destroy them.
Synth::~Synth() = default;

// The reason itself is not compared within a group: after a change to a lacking program, a note on
// that channel adds no second notice.
bool Synth::Silence::sameCause(const Silence& other) const {
    const bool program = programMissing();
    if (program != other.programMissing()) return false;
    return program ? channel == other.channel && programNumber == other.programNumber
                   : programIndex == other.programIndex && key == other.key;
}

// Called while rendering: it keeps the facts only, and takeNotices words them.
void Synth::noticeSilence(const Silence& silence) {
    if (notices_ == Notices::dropped) return;
    const bool program = silence.programMissing();
    if (program && notices_ == Notices::keysOnly) return;
    for (const Silence& seen : silences_)
        if (seen.sameCause(silence)) return;
    silences_.push_back(silence);
}

std::vector<std::string> Synth::takeNotices() {
    std::vector<std::string> lines;
    // Worded entries stay in silences_, so that a cause already taken is still recognised and not
    // said again.
    for (; worded_ < silences_.size(); ++worded_) {
        const Silence& s = silences_[worded_];
        const std::string channel = "channel " + std::to_string(s.channel + 1);
        const std::string program = std::to_string(s.programNumber);
        switch (s.why) {
        case Silence::Why::drumLacking:
            lines.push_back(channel + ": the bank has no " + programName(s.programNumber) + ": the note is silent");
            break;
        case Silence::Why::noProgram:
            lines.push_back(channel + ": the bank has no program " + program + ": the channel is silent");
            break;
        case Silence::Why::programLacking:
            lines.push_back(channel + ": program change to " + program + ", which the bank lacks: the channel is silent");
            break;
        case Silence::Why::noWave:
        case Silence::Why::noData:
            lines.push_back(programName(s.programNumber) + " has " + (s.why == Silence::Why::noWave ? "no wave" : "no sample data") +
                            " for key " + std::to_string(s.key) + ": the note is silent");
            break;
        }
    }
    return lines;
}

int Synth::soundingVoices() const {
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }));
}

void Synth::updatePitch(Voice& v) const {
    // A bend of 12288 gives 2 x 4096 / 8192 = 1 semitone up, a factor of about 1.059.
    const double semitones = 2.0 * (channels_[static_cast<std::size_t>(v.channel)].bend - 8192) / 8192.0;
    const double increment = v.baseIncrement * std::pow(2.0, semitones / 12.0);
    // At least 1, since play divides by the increment; at most 2^48, which is 65536 samples a
    // frame.
    const double fixed = std::clamp(std::round(increment * fixedOne), 1.0, 0x1p48);
    v.increment = static_cast<std::uint64_t>(fixed);
}

// Constant power, scaled so that the centre plays each side unscaled.
void Synth::updatePan(Voice& v) const {
    // The channel's pan shifts the program's by its distance from 64: program 32 with channel 96
    // gives 64, the centre.
    const int pan = std::clamp(v.program->pan + channels_[static_cast<std::size_t>(v.channel)].pan - 64, 0, 127);
    // Two slopes, as there are 64 steps below the centre and 63 above: 0, 64 and 127 map to
    // exactly 0, 0.5 and 1.
    const double x = pan <= 64 ? pan / 128.0 : 0.5 + (pan - 64) / 126.0;
    v.panLeft = static_cast<float>(std::sqrt(2.0) * std::cos(x * pi / 2));
    v.panRight = static_cast<float>(std::sqrt(2.0) * std::sin(x * pi / 2));
}

std::ptrdiff_t Synth::programFor(int channel, int key) const {
    if (drums_ && channel == drumChannel) return drumPrograms_[static_cast<std::size_t>(key)];
    return channels_[static_cast<std::size_t>(channel)].program;
}

const PlaybackWave* Synth::soundingWave(int channel, int key, std::ptrdiff_t programIndex) {
    if (programIndex < 0) {
        if (drums_ && channel == drumChannel)
            noticeSilence({Silence::Why::drumLacking, channel, drumProgramNumber(key), -1, key});
        else
            noticeSilence({Silence::Why::noProgram, channel, channels_[static_cast<std::size_t>(channel)].programNumber, -1, key});
        return nullptr;
    }
    const PlaybackProgram& program = bank_.programs[static_cast<std::size_t>(programIndex)];
    const PlaybackWave* wave = program.waveFor(key);
    // Tests what setWave would refuse, before noteOn takes a voice or releases an earlier note for
    // a note that cannot sound.
    if (wave == nullptr || wave->data().empty() || wave->pitchRatio <= 0) {
        noticeSilence({wave ? Silence::Why::noData : Silence::Why::noWave, channel, program.number, programIndex, key});
        return nullptr;
    }
    return wave;
}

// A free voice, or else the oldest released one, or else the oldest.
Synth::Voice& Synth::voiceToStart() {
    Voice* slot = nullptr;
    for (Voice& v : voices_)
        if (!v.active) return v;
    // A note held by the pedal still has its key down for the envelope, so it does not count as
    // released here.
    for (Voice& v : voices_)
        if (!v.envelope.keyIsDown() && (slot == nullptr || v.age < slot->age)) slot = &v;
    if (slot == nullptr)
        for (Voice& v : voices_)
            if (slot == nullptr || v.age < slot->age) slot = &v;
    return *slot;
}

void Synth::noteOn(int channel, int key, int velocity) {
    if (velocity == 0) {
        noteOff(channel, key);
        return;
    }
    const std::ptrdiff_t programIndex = programFor(channel, key);
    const PlaybackWave* wave = soundingWave(channel, key, programIndex);
    if (wave == nullptr) return;
    const PlaybackProgram& program = bank_.programs[static_cast<std::size_t>(programIndex)];
    // A key struck again lets its earlier note go.
    for (Voice& v : voices_)
        if (v.active && v.channel == channel && v.key == key && v.envelope.keyIsDown()) {
            // The earlier note is let go even under a held pedal; clearing the flag keeps the
            // pedal's release from letting it go again.
            v.pedalHeld = false;
            v.envelope.keyUp();
        }

    Voice& v = voiceToStart();
    // Resets the slot to inactive, so the early returns below leave it free.
    v = Voice{};
    if (!v.setWave(*wave)) return;
    v.channel = channel;
    v.key = key;
    v.velocity = velocity;
    v.age = ++age_;
    v.program = &program;
    const PlaybackEnvelope* envelope = program.envelopeFor(key, velocity);
    v.envelope.start(envelope ? *envelope : noEnvelope_, wave->fadeoutLevel);
    if (v.envelope.ended()) return;
    v.baseIncrement = samplesPerFrame(keyFrequency(key, program.freqCenter, program.freqScale), wave->pitchRatio);
    v.velocityGain = static_cast<float>(velocity) / 127.0f;
    // Needs baseIncrement and the channel, and updatePan the program as well, so both come after
    // those are set.
    updatePitch(v);
    updatePan(v);
    v.active = true;
}

// Under the pedal the envelope is not told: the voice is only marked, and goes on until
// controlChange sees the pedal rise.
void Synth::noteOff(int channel, int key) {
    const bool pedal = channels_[static_cast<std::size_t>(channel)].pedal;
    for (Voice& v : voices_) {
        if (!v.active || v.channel != channel || v.key != key || !v.envelope.keyIsDown() || v.pedalHeld) continue;
        if (pedal)
            v.pedalHeld = true;
        else
            v.envelope.keyUp();
    }
}

void Synth::programChange(int channel, int value) {
    // One kit a bank: the drum channel's keys choose its drums.
    if (drums_ && channel == drumChannel) return;
    Channel& c = channels_[static_cast<std::size_t>(channel)];
    c.programNumber = value + 1;
    const auto index = bank_.indexOf(c.programNumber);
    // Voices already sounding keep their own program; the change counts from the next note.
    c.program = index ? static_cast<std::ptrdiff_t>(*index) : -1;
    if (!index) noticeSilence({Silence::Why::programLacking, channel, c.programNumber, -1, 0});
}

// The index is not checked, so it must lie within the bank's programs.
void Synth::selectProgram(int channel, std::size_t programIndex) {
    Channel& c = channels_[static_cast<std::size_t>(channel)];
    c.program = static_cast<std::ptrdiff_t>(programIndex);
    c.programNumber = bank_.programs[programIndex].number;
}

void Synth::controlChange(int channel, int controller, int value) {
    Channel& c = channels_[static_cast<std::size_t>(channel)];
    auto pedalUp = [&] {
        c.pedal = false;
        for (Voice& v : voices_)
            if (v.active && v.channel == channel && v.pedalHeld) {
                v.pedalHeld = false;
                v.envelope.keyUp();
            }
    };
    switch (controller) {
    case 7:
        c.volume = value;
        break;
    case 10:
        c.pan = value;
        for (Voice& v : voices_)
            if (v.active && v.channel == channel) updatePan(v);
        break;
    case 64:
        if (value >= 64)
            c.pedal = true;
        else
            pedalUp();
        break;
    case 121:
        // Volume and pan stay, as the General MIDI practice has it.
        pedalUp();
        pitchBend(channel, 8192);
        break;
    case 123:
        // Goes through noteOff, so with the pedal down the notes last until it is released.
        for (Voice& v : voices_)
            if (v.active && v.channel == channel) noteOff(channel, v.key);
        break;
    default:
        break;
    }
}

void Synth::pitchBend(int channel, int value) {
    channels_[static_cast<std::size_t>(channel)].bend = value;
    for (Voice& v : voices_)
        if (v.active && v.channel == channel) updatePitch(v);
}

float Synth::voiceGain(const Voice& v) const {
    const auto& c = channels_[static_cast<std::size_t>(v.channel)];
    // Dividing by 32767 brings 16-bit sample values to the output scale: sample 32767 with every
    // factor at full gives 1.0.
    return v.envelope.gain() * v.velocityGain * static_cast<float>(c.volume) / 127.0f * gain_ / outputFullScale;
}

void Synth::renderVoice(Voice& v, float* out, int frames) {
    while (frames > 0 && v.active) {
        if (v.envelope.ended()) {
            v.active = false;
            break;
        }
        const int n = std::min(frames, v.envelope.framesUntilChange());
        const float g = voiceGain(v);
        const int played = v.play(out, n, g * v.panLeft, g * v.panRight);
        // Fewer frames than asked means that a one-shot sample ended and play has already cleared
        // active.
        if (played < n) break;
        // Comes after play, because the gain used was the one at the start of the stretch.
        v.envelope.advance(n);
        out += 2 * n;
        frames -= n;
    }
}

void Synth::render(float* out, std::size_t frames) {
    std::fill(out, out + 2 * frames, 0.0f);
    for (std::size_t at = 0; at < frames; at += blockFrames) {
        const auto n = static_cast<int>(std::min(blockFrames, frames - at));
        for (Voice& v : voices_)
            if (v.active) renderVoice(v, out + 2 * at, n);
    }
    for (std::size_t i = 0; i < 2 * frames; ++i) {
        // Taken before the clipping below, so that peak can report how far the mix went over.
        highest_ = std::max(highest_, out[i]);
        lowest_ = std::min(lowest_, out[i]);
        if (out[i] > 1.0f) {
            out[i] = 1.0f;
            ++clipped_;
        } else if (out[i] < outputLowest) {
            out[i] = outputLowest;
            ++clipped_;
        }
    }
}

}  // namespace fenwaro
