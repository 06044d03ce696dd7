#pragma once

// Writes FastTracker 2 XI instrument files: the file as bytes, laid out by
// the same XI parts the converter reads. Used by fenwaro-import and by the
// project's own XI builder for tests and examples.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "format/xi_layout.h"

namespace fenwaro {

// One sample: its 40-byte header and its data exactly as the file stores it
// (delta-coded).
struct XiSample {
    XiSampleHeader header;
    XiSampleTrailer trailer;
    std::vector<std::uint8_t> data;
};

// Everything an XI file holds, field by field.
struct XiInstrumentFile {
    XiFileHeader file;
    InstrumentHeader header;
    std::array<std::uint8_t, 22> reserved{};  // offsets 274 to 295
    std::optional<std::uint16_t> sampleCount;  // defaults to samples.size()
    std::vector<XiSample> samples;
};

// The file header as the tracker writes it: the identification text, the
// name and the tracker name, padded with `pad`.
[[nodiscard]] XiFileHeader xiFileHeader(std::string_view name, std::string_view trackerName, std::uint8_t pad = ' ');

// A text in a fixed field: cut to the field, the rest filled with `pad`.
template <std::size_t N>
[[nodiscard]] std::array<std::uint8_t, N> paddedField(std::string_view text, std::uint8_t pad) {
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : pad;
    return out;
}

// The bytes of the whole file: header, instrument block, sample headers, then
// every sample's data in header order.
[[nodiscard]] std::vector<std::uint8_t> encodeXiFile(const XiInstrumentFile& instrument);

// Delta coding of plain sample values, as XI files store them: the first
// delta is the first value, each further one the difference to the one before.
[[nodiscard]] std::vector<std::uint8_t> deltaCode8(const std::vector<std::uint8_t>& values);
[[nodiscard]] std::vector<std::uint8_t> deltaCode16(const std::vector<std::uint16_t>& values);

}  // namespace fenwaro
