#pragma once

// The player's pitch rule, in one place for the voices and for whatever
// describes a wave's tuning: a key K sounds at
// f(K) = f(c) * 2^(((K - c) * freqScale / 1024) / 12), c the layer's
// freqCenter and f equal-tempered with key 69 at 440 Hz; a wave sounding at
// f steps through its samples by f * 1024 / pitchRatio per output frame.

#include <cmath>
#include <cstdint>

namespace fenwaro {

[[nodiscard]] inline double keyFrequency(int key, int freqCenter, int freqScale) {
    const double centerHz = 440.0 * std::pow(2.0, (freqCenter - 69) / 12.0);
    return centerHz * std::pow(2.0, ((key - freqCenter) * freqScale / 1024.0) / 12.0);
}

// pitchRatio must be above 0: a wave without one has no pitch.
[[nodiscard]] inline double samplesPerFrame(double hz, std::int32_t pitchRatio) { return hz * 1024.0 / pitchRatio; }

}  // namespace fenwaro
