/*
 * Builds an XI file as one byte vector. encodeXiFile makes a zeroed buffer for the fixed part and
 * the sample headers, puts each record at its layout offset and then appends the sample data as it
 * stands. Callers therefore delta-code plain values first, with deltaCode8 or deltaCode16, and can
 * fill the leading text fields with xiFileHeader.
 */
#include "xiwrite/xi_writer.h"

#include <algorithm>

#include "format/field_codec.h"

namespace fenwaro {

namespace {

template <class Record>
void put(std::vector<std::uint8_t>& out, std::int64_t at, const Record& record) {
    // The copy overwrites and does not grow the vector, so the whole record must lie inside it.
    const auto bytes = encodeRecord(record);
    std::copy(bytes.begin(), bytes.end(), out.begin() + at);
}

}  // namespace

XiFileHeader xiFileHeader(std::string_view name, std::string_view trackerName, std::uint8_t pad) {
    XiFileHeader file;
    file.idText = paddedField<21>("Extended Instrument: ", ' ');
    file.name = paddedField<22>(name, pad);
    file.trackerName = paddedField<20>(trackerName, pad);
    return file;
}

std::vector<std::uint8_t> encodeXiFile(const XiInstrumentFile& in) {
    const std::size_t n = in.samples.size();
    std::size_t dataBytes = 0;
    for (const XiSample& s : in.samples) dataBytes += s.data.size();
    // The buffer ends right behind the last sample header, which is where the data must start.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(xiFirstSampleHeader + xiSampleHeaderSize * static_cast<std::int64_t>(n)), 0);
    out.reserve(out.size() + dataBytes);
    put(out, 0, in.file);
    put(out, xiHeaderOffset, in.header);
    std::copy(in.reserved.begin(), in.reserved.end(), out.begin() + xiHeaderOffset + InstrumentHeader::byteSize);
    // An explicit count is written even if it differs from the number of samples, so a file can
    // claim 3 and hold 1. The headers and data still follow the vector.
    put(out, xiSampleCountOffset, XiSampleCount{in.sampleCount.value_or(static_cast<std::uint16_t>(n))});
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t at = xiFirstSampleHeader + xiSampleHeaderSize * static_cast<std::int64_t>(i);
        put(out, at, in.samples[i].header);
        put(out, at + static_cast<std::int64_t>(XiSampleHeader::byteSize), in.samples[i].trailer);
    }
    for (const XiSample& s : in.samples) out.insert(out.end(), s.data.begin(), s.data.end());
    return out;
}

std::vector<std::uint8_t> deltaCode8(const std::vector<std::uint8_t>& values) {
    std::vector<std::uint8_t> out;
    out.reserve(values.size());
    std::uint8_t previous = 0;
    for (std::uint8_t v : values) {
        // The difference wraps modulo 256: the values 250 and 4 give 250 and 10.
        out.push_back(static_cast<std::uint8_t>(v - previous));
        previous = v;
    }
    return out;
}

std::vector<std::uint8_t> deltaCode16(const std::vector<std::uint16_t>& values) {
    std::vector<std::uint8_t> out(values.size() * 2);
    std::uint16_t previous = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Wraps modulo 65536 and goes out low byte first: 0x0100 followed by 0x00FF gives the
        // deltas 0x0100 and 0xFFFF, stored as 00 01 FF FF.
        storeLittleEndian(out.data() + 2 * i, static_cast<std::uint16_t>(values[i] - previous));
        previous = values[i];
    }
    return out;
}

}  // namespace fenwaro
