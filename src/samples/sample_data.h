#pragma once

#include <cstddef>
#include <cstdint>

#include "state/converter_state.h"

namespace fenwaro {

// The header of a newly created ".dat" file: the bank text and 0x1A.
void writeDatHeader(ConverterState& state);
[[nodiscard]] inline std::int64_t datHeaderSize(const ConverterState& state) {
    return static_cast<std::int64_t>(state.bankText.size()) + 1;
}

// Decodes one sample from xiFile (positioned at its data) and appends its
// block to datFile (positioned at its end, dataStart): the data, the loop
// copy and mirrored tail when its loop ends at its end, and 8 zero bytes.
void writeSampleData(ConverterState& state, const SampleNode& sample, std::int32_t dataStart,
                     std::uint8_t waveFormat);

// The loop fields lie inside the sample and end at its end: the block then
// carries the loop copy (and, looping both ways, the mirrored tail).
[[nodiscard]] bool loopEndsAtEnd(const SampleNode& sample);

// A 16-bit sample whose data ends early is completed with silence while that
// keeps the ".dat" file within its limit; any other sample cut short stops the run.
[[nodiscard]] bool completesWithSilence(const SampleNode& sample, std::int64_t dataStart);

// What writeSampleData makes of a sample whose XI file holds `bytesInFile` of
// its data: the size of its block, beginning at dataStart, or a stop. The run's
// plan predicts the ".dat" files by it, so that a switch decided on the real
// size is the switch the plan foresaw.
struct SampleBlock {
    std::int64_t size = 0;
    bool dataMissing = false;  // the two lines are printed
    bool stops = false;        // and the run stops there
};
[[nodiscard]] SampleBlock sampleBlockOf(const SampleNode& sample, std::uint8_t waveFormat, std::int64_t dataStart,
                                        std::int64_t bytesInFile);

// The two lines of a sample whose data ends early in its XI file.
void reportMissingSampleData(ConverterState& state);

// Decodes delta-coded sample data in place: each value is the running sum of
// the deltas (modulo 256 or 65536), carried in `sum` from block to block.
// 16-bit data is little-endian words; an odd last byte is left as it is.
void decodeDeltas8(std::uint8_t* data, std::size_t count, std::uint8_t& sum);
void decodeDeltas16(std::uint8_t* data, std::size_t count, std::uint16_t& sum);

// A ".dat" file holds at most this many bytes before the next instrument
// goes to a further one.
inline constexpr std::int64_t datFileSizeLimit = 19'827'944;

// The conversion buffer, in samples.
inline constexpr std::size_t sampleBufferSamples = 5048;

}  // namespace fenwaro
