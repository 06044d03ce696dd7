#pragma once

#include <cstdint>

#include "format/records.h"
#include "state/converter_state.h"

namespace fenwaro {

// One WAVE chunk per key range in ascending key order, each used sample's
// data appended to the ".dat" file after its first range; then the samples
// are released.
void writeWaveRecords(ConverterState& state);

// Fields computed from the sample and the instrument; relativeNote and
// finetune as an XI sample holds them, -128 to 127.
[[nodiscard]] std::int32_t pitchRatioOf(std::int16_t relativeNote, std::int16_t finetune);
[[nodiscard]] std::uint8_t fadeoutLevelOf(std::uint16_t volumeFadeout);
[[nodiscard]] std::uint8_t waveFormatOf(const SampleNode& sample);

// Size, loop and format fields of a wave record for the sample.
void fillSampleFields(WaveRecord& record, const SampleNode& sample);

}  // namespace fenwaro
