#pragma once

// The voices: 32 of them at 44,100 stereo frames a second, played from a
// PlaybackBank by channel messages (note on and off, program, volume, pan,
// sustain pedal, pitch bend). Renders to memory. In a bank with drum keys,
// channel 10 is percussion: key k plays drum key k, whatever the program.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "playback/envelope_runner.h"
#include "playback/playback_bank.h"

namespace fenwaro {

inline constexpr int outputFrameRate = 44100;
inline constexpr int voiceCount = 32;
inline constexpr int channelCount = 16;

// Output samples are floats where 1.0 is the 16-bit value 32767; a voice at
// full level, centred, plays its sample values unscaled.
inline constexpr float outputFullScale = 32767.0f;
inline constexpr float outputLowest = -32768.0f / 32767.0f;

class Synth {
public:
    // Whether the causes of silent notes are kept for takeNotices. A player
    // that shows none lets them go, so that no note allocates; one that says
    // beforehand which programs of the song the bank lacks (missingPrograms)
    // keeps only the keys that no wave plays.
    enum class Notices : std::uint8_t { kept, keysOnly, dropped };

    // The bank must outlive the synth. The mix is the sum of the voices times
    // the gain (held within +-240 dB, so that no sum overflows).
    explicit Synth(const PlaybackBank& bank, double gainDb = 0, Notices notices = Notices::kept);
    ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // Channels 0..15, keys 0..127, velocity 1..127 (0 is a note off).
    void noteOn(int channel, int key, int velocity);
    void noteOff(int channel, int key);
    // The MIDI program value 0..127: program number value + 1. Nothing on
    // channel 10 in a bank with drum keys.
    void programChange(int channel, int value);
    // A program by its index in the bank, whatever its number.
    void selectProgram(int channel, std::size_t programIndex);
    // 7 volume, 10 pan, 64 sustain pedal, 121 reset controllers, 123 all
    // notes off; others are ignored.
    void controlChange(int channel, int controller, int value);
    // 0..16383, 8192 the centre; the range is two semitones each way.
    void pitchBend(int channel, int value);

    // Adds nothing but the voices: `frames` stereo frames are written (not
    // added) to out, interleaved left, right.
    void render(float* out, std::size_t frames);

    [[nodiscard]] int soundingVoices() const;
    // Samples of the output beyond full scale, which were clipped to it.
    [[nodiscard]] std::uint64_t clippedSamples() const { return clipped_; }
    // The largest magnitude of the mix before clipping, over full scale (the
    // 16-bit value 32767 above zero, 32768 below it): above 1 when it clipped.
    [[nodiscard]] double peak() const {
        return std::max<double>(highest_, static_cast<double>(lowest_) / static_cast<double>(outputLowest));
    }
    // Lines for the user (a key no wave holds, a program the bank lacks),
    // each said once; taken away by this call.
    [[nodiscard]] std::vector<std::string> takeNotices();

private:
    struct Voice;
    struct Channel {
        std::ptrdiff_t program = -1;  // index in the bank, -1: silent
        int programNumber = 1;
        int volume = 127;
        int pan = 64;
        bool pedal = false;
        int bend = 8192;
    };

    // Why a note is silent, kept as facts while rendering and worded when
    // the notices are taken.
    struct Silence {
        enum class Why : std::uint8_t { noProgram, programLacking, drumLacking, noWave, noData };
        Why why;
        int channel;
        int programNumber;
        std::ptrdiff_t programIndex;  // the wave kinds: the program in the bank
        int key;
        // A program the channel asks for is not in the bank (not a wave of one that is).
        [[nodiscard]] bool programMissing() const {
            return why == Why::noProgram || why == Why::programLacking || why == Why::drumLacking;
        }
        // One notice per channel and program number, and per program and key.
        [[nodiscard]] bool sameCause(const Silence& other) const;
    };

    // The program the channel plays the key with, -1 when none.
    [[nodiscard]] std::ptrdiff_t programFor(int channel, int key) const;
    // The wave that program plays for the key; null, with a notice, when it is silent.
    [[nodiscard]] const PlaybackWave* soundingWave(int channel, int key, std::ptrdiff_t programIndex);
    [[nodiscard]] Voice& voiceToStart();
    void updatePitch(Voice& v) const;
    void updatePan(Voice& v) const;
    void renderVoice(Voice& v, float* out, int frames);
    [[nodiscard]] float voiceGain(const Voice& v) const;
    void noticeSilence(const Silence& silence);

    const PlaybackBank& bank_;
    // For a program without envelopes; made with the synth, since a note must not allocate.
    const PlaybackEnvelope noEnvelope_ = PlaybackEnvelope::off();
    float gain_;
    std::vector<Voice> voices_;
    std::array<Channel, channelCount> channels_{};
    // The program of each drum key, -1 when the bank lacks it; drums_ when it has any.
    std::array<std::ptrdiff_t, 128> drumPrograms_{};
    bool drums_ = false;
    std::uint64_t age_ = 0;
    std::uint64_t clipped_ = 0;
    float highest_ = 0;
    float lowest_ = 0;
    Notices notices_;
    std::vector<Silence> silences_;  // every cause noticed, in order
    std::size_t worded_ = 0;         // those already taken as lines
};

}  // namespace fenwaro
