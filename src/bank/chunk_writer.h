#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/field_codec.h"
#include "state/converter_state.h"

namespace fenwaro {

// Writes a chunk's id and reserves its length field, to be filled in by the
// matching closeChunk. A full disk is reported here; the callers decide
// whether the run goes on.
void openChunk(ConverterState& state, ByteFile& file, std::string_view id, std::uint8_t lengthWidth);

// Closes the innermost open chunk: its length is everything written after
// its length field up to the current position.
void closeChunk(ConverterState& state, ByteFile& file);

// One counted write of a whole record into the bank file; on a short count the
// line is printed and the program stops.
void writeRecordOrStop(ConverterState& state, const std::uint8_t* bytes, std::size_t size,
                       std::string_view fullDiskLine);

// The same record as the whole content of its own chunk.
void writeRecordChunk(ConverterState& state, std::string_view id, const std::uint8_t* bytes, std::size_t size,
                      std::string_view fullDiskLine);

template <class Record>
void writeRecordChunk(ConverterState& state, std::string_view id, const Record& record,
                      std::string_view fullDiskLine) {
    const auto bytes = encodeRecord(record);
    writeRecordChunk(state, id, bytes.data(), bytes.size(), fullDiskLine);
}

}  // namespace fenwaro
