#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/converter_state.h"

namespace fenwaro {

void writeProgramHeader(ConverterState& state);
void writePatchRecord(ConverterState& state);
void writeLayerRecord(ConverterState& state);

// One counted write of a whole record into the bank file; on a short count the
// line is printed and the program stops.
void writeRecordOrStop(ConverterState& state, const std::uint8_t* bytes, std::size_t size,
                       std::string_view fullDiskLine);

// The same record as the whole content of its own chunk.
void writeRecordChunk(ConverterState& state, std::string_view id, const std::uint8_t* bytes, std::size_t size,
                      std::string_view fullDiskLine);

}  // namespace fenwaro
