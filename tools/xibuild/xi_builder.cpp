#include "xi_builder.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace xibuild {

namespace {

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

void putText(std::vector<std::uint8_t>& out, std::size_t at, const std::string& text, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

}  // namespace

std::vector<std::uint8_t> build(const Instrument& in) {
    const std::size_t n = in.samples.size();
    std::vector<std::uint8_t> out(298 + 40 * n, 0);
    putText(out, 0, "Extended Instrument: ", 21);
    putText(out, 21, in.name, 22);
    out[43] = 0x1A;
    putText(out, 44, "fenwaro xibuild", 20);
    put16(out, 64, 0x0102);

    for (std::size_t i = 0; i < 96; ++i) out[66 + i] = in.sampleMap[i];
    for (std::size_t i = 0; i < in.volumeEnvelope.size() && i < 12; ++i) {
        put16(out, 162 + 4 * i, in.volumeEnvelope[i].first);
        put16(out, 164 + 4 * i, in.volumeEnvelope[i].second);
    }
    out[258] = in.volumePointCount.value_or(static_cast<std::uint8_t>(in.volumeEnvelope.size()));
    out[260] = in.volumeSustainPoint;
    out[266] = in.volumeType;
    put16(out, 272, in.volumeFadeout);
    put16(out, 296, in.sampleCount.value_or(static_cast<std::uint16_t>(n)));

    for (std::size_t i = 0; i < n; ++i) {
        const Sample& s = in.samples[i];
        const std::size_t at = 298 + 40 * i;
        put32(out, at, s.length.value_or(static_cast<std::int32_t>(s.data.size())));
        put32(out, at + 4, s.loopStart);
        put32(out, at + 8, s.loopLength);
        out[at + 12] = s.volume;
        out[at + 13] = static_cast<std::uint8_t>(s.finetune);
        out[at + 14] = s.type;
        out[at + 15] = s.panning;
        out[at + 16] = static_cast<std::uint8_t>(s.relativeNote);
        putText(out, at + 18, s.name, 22);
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
        const auto d = static_cast<std::uint16_t>(v - previous);
        out.push_back(static_cast<std::uint8_t>(d));
        out.push_back(static_cast<std::uint8_t>(d >> 8));
        previous = v;
    }
    return out;
}

void mapNotes(Instrument& instrument, int first, int last, std::uint8_t sample) {
    for (int note = first; note <= last; ++note) instrument.sampleMap[static_cast<std::size_t>(note - 1)] = sample;
}

}  // namespace xibuild
