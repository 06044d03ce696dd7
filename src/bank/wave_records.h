#pragma once

#include <cstdint>
#include <vector>

#include "format/records.h"
#include "state/converter_state.h"

namespace fenwaro {

// One WAVE chunk per key range in ascending key order, each used sample's
// data appended to the ".dat" file after its first range; then the samples
// are released.
void writeWaveRecords(ConverterState& state);

// A key range of the current instrument: its notes (1 to 96), the sample that
// plays it (none when the map names a sample the file lacks) and where that
// sample's data begins in xiFile.
struct KeyRange {
    int firstNote = 1;
    int lastNote = 1;
    std::uint8_t wanted = 0;
    SampleNode* sample = nullptr;
    std::int64_t dataOffset = 0;
};

// The key ranges in ascending key order, for an instrument whose sample data
// begins at xiDataStart. The wave records and the run's plan both walk them,
// so that the plan writes its sample blocks in the order the run writes them.
[[nodiscard]] std::vector<KeyRange> keyRangesOf(ConverterState& state, std::int64_t xiDataStart);

// Fields computed from the sample and the instrument; relativeNote and
// finetune as an XI sample holds them, -128 to 127.
[[nodiscard]] std::int32_t pitchRatioOf(std::int16_t relativeNote, std::int16_t finetune);
[[nodiscard]] std::uint8_t fadeoutLevelOf(std::uint16_t volumeFadeout);
[[nodiscard]] std::uint8_t waveFormatOf(const SampleNode& sample);

// Size, loop and format fields of a wave record for the sample.
void fillSampleFields(WaveRecord& record, const SampleNode& sample);

}  // namespace fenwaro
