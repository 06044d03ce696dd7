#pragma once

#include <cstdint>
#include <string_view>

#include "driver/converter_state.h"

namespace fenwaro {

// Writes a chunk's id and reserves its length field, to be filled in by the
// matching closeChunk. A full disk is reported here; the callers decide
// whether the run goes on.
void openChunk(ConverterState& state, ByteFile& file, std::string_view id, std::uint8_t lengthWidth);

// Closes the innermost open chunk: its length is everything written after
// its length field up to the current position.
void closeChunk(ConverterState& state, ByteFile& file);

}  // namespace fenwaro
