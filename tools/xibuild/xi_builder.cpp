#include "xi_builder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace xibuild {

namespace {

using fenwaro::encodeRecord;

template <std::size_t N>
std::array<std::uint8_t, N> paddedText(const std::string& text) {
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
    return out;
}

template <class Record>
void put(std::vector<std::uint8_t>& out, std::int64_t at, const Record& record) {
    const auto bytes = encodeRecord(record);
    std::copy(bytes.begin(), bytes.end(), out.begin() + at);
}

}  // namespace

std::vector<std::uint8_t> build(const Instrument& in) {
    const std::size_t n = in.samples.size();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(fenwaro::xiFirstSampleHeader) + 40 * n, 0);
    fenwaro::XiFileHeader file;
    file.idText = paddedText<21>("Extended Instrument: ");
    file.name = paddedText<22>(in.name);
    file.trackerName = paddedText<20>("fenwaro xibuild");
    put(out, 0, file);

    fenwaro::InstrumentHeader header;
    header.sampleMap = in.sampleMap;
    for (std::size_t i = 0; i < in.volumeEnvelope.size() && i < header.volumeEnvelope.size(); ++i)
        header.volumeEnvelope[i] = {in.volumeEnvelope[i].first, in.volumeEnvelope[i].second};
    header.volumePointCount = in.volumePointCount.value_or(static_cast<std::uint8_t>(in.volumeEnvelope.size()));
    header.volumeSustainPoint = in.volumeSustainPoint;
    header.volumeType = in.volumeType;
    header.volumeFadeout = in.volumeFadeout;
    put(out, fenwaro::xiHeaderOffset, header);
    put(out, fenwaro::xiSampleCountOffset, fenwaro::XiSampleCount{in.sampleCount.value_or(static_cast<std::uint16_t>(n))});

    for (std::size_t i = 0; i < n; ++i) {
        const Sample& s = in.samples[i];
        const std::int64_t at = fenwaro::xiFirstSampleHeader + fenwaro::xiSampleHeaderSize * static_cast<std::int64_t>(i);
        fenwaro::XiSampleHeader sample;
        sample.length = s.length.value_or(static_cast<std::int32_t>(s.data.size()));
        sample.loopStart = s.loopStart;
        sample.loopLength = s.loopLength;
        sample.volume = s.volume;
        sample.finetune = s.finetune;
        sample.sampleType = s.type;
        sample.panning = s.panning;
        sample.relativeNote = s.relativeNote;
        put(out, at, sample);
        fenwaro::XiSampleTrailer trailer;
        trailer.name = paddedText<22>(s.name);
        put(out, at + static_cast<std::int64_t>(fenwaro::XiSampleHeader::byteSize), trailer);
    }
    for (const Sample& s : in.samples) out.insert(out.end(), s.data.begin(), s.data.end());
    return out;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> deltas8(const std::vector<std::uint8_t>& values) {
    std::vector<std::uint8_t> out;
    std::uint8_t previous = 0;
    for (std::uint8_t v : values) {
        out.push_back(static_cast<std::uint8_t>(v - previous));
        previous = v;
    }
    return out;
}

std::vector<std::uint8_t> deltas16(const std::vector<std::uint16_t>& values) {
    std::vector<std::uint8_t> out;
    std::uint16_t previous = 0;
    for (std::uint16_t v : values) {
        std::array<std::uint8_t, 2> d{};
        fenwaro::storeLittleEndian(d.data(), static_cast<std::uint16_t>(v - previous));
        out.insert(out.end(), d.begin(), d.end());
        previous = v;
    }
    return out;
}

void mapNotes(Instrument& instrument, int first, int last, std::uint8_t sample) {
    for (int note = first; note <= last; ++note) instrument.sampleMap[static_cast<std::size_t>(note - 1)] = sample;
}

}  // namespace xibuild
