#pragma once

// What the renderer plays: programs, their envelopes and waves, with the
// sample data decoded. Nothing here knows which file it came from; only the
// format's mark of an envelope that is off is taken from the records.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/records.h"

namespace fenwaro {

enum class LoopKind : std::uint8_t { none, forward, bidirectional };

struct PlaybackWave {
    // The data part of the block only, in 16-bit units: 8-bit data is scaled
    // by 256, so that every wave plays at the level its bits say. Waves that
    // play the same block share it.
    std::shared_ptr<const std::vector<std::int16_t>> samples;
    bool eightBit = false;
    LoopKind loop = LoopKind::none;
    std::int32_t loopStart = 0;  // sixteenths of a sample
    std::int32_t loopEnd = 0;
    std::int32_t pitchRatio = 0;
    std::uint8_t fadeoutLevel = 0;
    std::uint8_t lowKey = 0;  // both inclusive
    std::uint8_t highKey = 0;

    [[nodiscard]] std::span<const std::int16_t> data() const {
        return samples ? std::span<const std::int16_t>(*samples) : std::span<const std::int16_t>();
    }
};

struct PlaybackEnvelopePoint {
    std::uint16_t level = 0;  // 0..255; more plays as 255
    std::uint16_t rate = 0;   // range k in bits 6-7, step in bits 0-5
};

struct PlaybackEnvelope {
    std::uint8_t mode = 2;         // 1 one-shot, 2 sustain, 3 no sustain
    std::uint8_t highRange = 255;  // the highest key (or velocity) it serves
    std::vector<PlaybackEnvelopePoint> attack;  // up to and including the sustain point
    std::vector<PlaybackEnvelopePoint> release;
    // Not used in playback, except that together with the points they mark an
    // envelope that is off.
    std::uint16_t flatLevel = 0;
    std::uint16_t flatRate = 0;
    std::uint16_t releaseRate = 0;

    // The converter's mark of an instrument without a volume envelope.
    [[nodiscard]] bool isOff() const {
        constexpr EnvelopeBody off{};
        return attack.size() == off.attackPointCount && release.size() == off.releasePointCount &&
               attack[0].level == envelopeOffPoint.level && attack[0].rate == envelopeOffPoint.rate &&
               flatLevel == off.flatLevel && flatRate == off.flatRate && releaseRate == off.releaseRate;
    }
    // The envelope of a program that has none: sounds at full level until key-up.
    [[nodiscard]] static PlaybackEnvelope off() {
        constexpr EnvelopeBody body{};
        PlaybackEnvelope e;
        e.attack = {{envelopeOffPoint.level, envelopeOffPoint.rate}};
        e.flatLevel = body.flatLevel;
        e.flatRate = body.flatRate;
        e.releaseRate = body.releaseRate;
        return e;
    }
};

struct PlaybackProgram {
    int number = 1;          // as in the configuration file: 1..128; 129 + k is drum key k
    std::size_t offset = 0;  // where its record starts in the bank file, for messages
    std::uint8_t pan = 64;   // 0 left, 64 centre, 127 right
    std::uint16_t freqScale = 1024;  // 1024: one semitone per key
    std::uint8_t freqCenter = 69;    // the key the scaling pivots on
    std::vector<PlaybackEnvelope> envelopes;  // the first whose highRange is at or above the key plays
    bool envelopeByVelocity = false;          // highRange compares with the velocity instead
    std::vector<PlaybackWave> waves;

    // The first wave whose key range holds the key; null when none does.
    [[nodiscard]] const PlaybackWave* waveFor(int key) const {
        for (const PlaybackWave& w : waves)
            if (key >= w.lowKey && key <= w.highKey) return &w;
        return nullptr;
    }
    // The envelope for a note; null when the program has none.
    [[nodiscard]] const PlaybackEnvelope* envelopeFor(int key, int velocity) const {
        const int by = envelopeByVelocity ? velocity : key;
        for (const PlaybackEnvelope& e : envelopes)
            if (e.highRange >= by) return &e;
        return envelopes.empty() ? nullptr : &envelopes.back();
    }
};

// MIDI channel 10, where each key plays a drum of its own in a bank that has any.
inline constexpr int drumChannel = 9;
// Drum key k is program 128 + k counted from 0, as the players that play drums take it.
[[nodiscard]] constexpr int drumProgramNumber(int key) { return 129 + key; }
[[nodiscard]] constexpr bool isDrumProgram(int number) { return number > 128; }

// "program 5", or "drum key 36 (Bass Drum 1)" for program 165, for messages.
[[nodiscard]] std::string programName(int number);

struct PlaybackBank {
    std::vector<PlaybackProgram> programs;  // in file order; no two share a number

    // The index of the program with that number.
    [[nodiscard]] std::optional<std::size_t> indexOf(int number) const {
        for (std::size_t i = 0; i < programs.size(); ++i)
            if (programs[i].number == number) return i;
        return std::nullopt;
    }
    // Whether it holds any drum key: only then is channel 10 percussion.
    [[nodiscard]] bool hasDrums() const {
        for (const PlaybackProgram& p : programs)
            if (isDrumProgram(p.number)) return true;
        return false;
    }
    // "1, 89, 117": the numbers it has, ascending, for messages; then its
    // drum keys, as "1, 89; drum keys 35, 36".
    [[nodiscard]] std::string numbersText() const;
};

}  // namespace fenwaro
