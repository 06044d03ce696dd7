#pragma once

// Recordings (WAV, AIFF, FLAC and whatever else libsndfile reads) as
// one-sample XI instruments.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/imported.h"

namespace fenwaro {

// The relative note and finetune (1/128 semitone) that make `rootKey` (a MIDI
// key, detuned by `cents`) play a sample at its own rate, `rate` Hz: the bank
// plays key 60 of a sample without them at 8363 Hz.
struct Tuning {
    std::int8_t relativeNote = 0;
    std::int8_t finetune = 0;
    bool clamped = false;  // the rate lies beyond what the two can say
};
[[nodiscard]] Tuning tuningFor(double rate, int rootKey, double cents = 0);

// Reads a recording with libsndfile. A file libsndfile does not read gives
// nothing; one without frames, or too long for an XI sample, is refused.
// `name` becomes the instrument's name.
[[nodiscard]] std::optional<ImportedFile> importRecording(const std::vector<std::uint8_t>& bytes, const std::string& shownName,
                                                          const std::string& name, int rootKey);

}  // namespace fenwaro
