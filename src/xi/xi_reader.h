#pragma once

#include <cstdint>

#include "driver/converter_state.h"

namespace fenwaro {

// Reads the instrument header block, the sample count and the sample headers
// of xiFile, leaving it at the first byte of the sample data.
void readXiInstrument(ConverterState& state);

std::int16_t signedFromByte(std::uint8_t b);

// Where the XI file's fixed parts lie.
inline constexpr std::int64_t xiHeaderOffset = 66;
inline constexpr std::int64_t xiSampleCountOffset = 296;
inline constexpr std::int64_t xiFirstSampleHeader = 298;
inline constexpr std::int64_t xiSampleHeaderSize = 40;
inline constexpr std::uint16_t maxSampleCount = 255;

}  // namespace fenwaro
