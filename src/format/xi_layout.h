#pragma once

// The parts of a FastTracker 2 XI instrument file, each listed once, field by
// field, for the reader and for the project's own XI writer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/field_codec.h"

namespace fenwaro {

// Where the file's fixed parts lie.
inline constexpr std::int64_t xiHeaderOffset = 66;
inline constexpr std::int64_t xiSampleCountOffset = 296;
inline constexpr std::int64_t xiFirstSampleHeader = 298;
inline constexpr std::int64_t xiSampleHeaderSize = 40;
inline constexpr std::uint16_t maxSampleCount = 255;

// Bytes 0 to 65, passed over by the reader.
struct XiFileHeader {
    static constexpr std::size_t byteSize = 66;
    std::array<std::uint8_t, 21> idText{};  // "Extended Instrument: "
    std::array<std::uint8_t, 22> name{};
    std::uint8_t endMark = 0x1A;
    std::array<std::uint8_t, 20> trackerName{};
    std::uint16_t version = 0x0102;

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("idText", r.idText);
        visit("name", r.name);
        visit("endMark", r.endMark);
        visit("trackerName", r.trackerName);
        visit("version", r.version);
    }
};

struct XiEnvelopePoint {
    static constexpr std::size_t byteSize = 4;
    std::uint16_t tick = 0;
    std::uint16_t value = 0;

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("tick", r.tick);
        visit("value", r.value);
    }
};

// The 208-byte instrument block at offsets 66 to 273.
struct InstrumentHeader {
    static constexpr std::size_t byteSize = 208;

    std::array<std::uint8_t, 96> sampleMap{};  // 0-based sample of notes 1 to 96
    std::array<XiEnvelopePoint, 12> volumeEnvelope{};
    std::array<XiEnvelopePoint, 12> panningEnvelope{};
    std::uint8_t volumePointCount = 0;
    std::uint8_t panningPointCount = 0;
    std::uint8_t volumeSustainPoint = 0;
    std::uint8_t volumeLoopStart = 0;
    std::uint8_t volumeLoopEnd = 0;
    std::uint8_t panningSustainPoint = 0;
    std::uint8_t panningLoopStart = 0;
    std::uint8_t panningLoopEnd = 0;
    std::uint8_t volumeType = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
    std::uint8_t panningType = 0;
    std::uint8_t vibratoType = 0;
    std::uint8_t vibratoSweep = 0;
    std::uint8_t vibratoDepth = 0;
    std::uint8_t vibratoRate = 0;
    std::uint16_t volumeFadeout = 0;

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("sampleMap", r.sampleMap);
        visit("volumeEnvelope", r.volumeEnvelope);
        visit("panningEnvelope", r.panningEnvelope);
        visit("volumePointCount", r.volumePointCount);
        visit("panningPointCount", r.panningPointCount);
        visit("volumeSustainPoint", r.volumeSustainPoint);
        visit("volumeLoopStart", r.volumeLoopStart);
        visit("volumeLoopEnd", r.volumeLoopEnd);
        visit("panningSustainPoint", r.panningSustainPoint);
        visit("panningLoopStart", r.panningLoopStart);
        visit("panningLoopEnd", r.panningLoopEnd);
        visit("volumeType", r.volumeType);
        visit("panningType", r.panningType);
        visit("vibratoType", r.vibratoType);
        visit("vibratoSweep", r.vibratoSweep);
        visit("vibratoDepth", r.vibratoDepth);
        visit("vibratoRate", r.vibratoRate);
        visit("volumeFadeout", r.volumeFadeout);
    }

    // The sample that plays note 1 to 96.
    std::uint8_t sampleOfNote(int note) const { return sampleMap[static_cast<std::size_t>(note - 1)]; }
};

// The two bytes at offset 296.
struct XiSampleCount {
    static constexpr std::size_t byteSize = 2;
    std::uint16_t count = 0;

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("sampleCount", r.count);
    }
};

// The 17 bytes of a sample header that the converter uses; the 23 after them
// (XiSampleTrailer) are passed over and need not be in the file.
struct XiSampleHeader {
    static constexpr std::size_t byteSize = 17;
    std::int32_t length = 0;  // bytes
    std::int32_t loopStart = 0;
    std::int32_t loopLength = 0;
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t sampleType = 0;  // bits 0-1 loop mode, bit 4 16-bit data
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("length", r.length);
        visit("loopStart", r.loopStart);
        visit("loopLength", r.loopLength);
        visit("volume", r.volume);
        visit("finetune", r.finetune);
        visit("sampleType", r.sampleType);
        visit("panning", r.panning);
        visit("relativeNote", r.relativeNote);
    }
};

struct XiSampleTrailer {
    static constexpr std::size_t byteSize = 23;
    std::uint8_t reserved = 0;
    std::array<std::uint8_t, 22> name{};

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("reserved", r.reserved);
        visit("name", r.name);
    }
};

static_assert(XiFileHeader::byteSize == xiHeaderOffset);
static_assert(XiSampleHeader::byteSize + XiSampleTrailer::byteSize == xiSampleHeaderSize);

// One XI sample header as the converter keeps it, in file order.
struct SampleNode {
    std::int32_t length = 0;  // bytes
    std::int32_t loopStart = 0;
    std::int32_t loopLength = 0;
    std::uint8_t volume = 0;
    std::int16_t finetune = 0;
    std::uint8_t sampleType = 0;  // bits 0-1 loop mode, bit 4 16-bit data
    std::uint8_t panning = 0;
    std::int16_t relativeNote = 0;
    std::uint8_t sampleIndex = 0;  // 1-based position of the header in the file
    bool dataWritten = false;
    std::int32_t dataStart = 0;  // where the block landed, once dataWritten

    bool is16Bit() const { return (sampleType & 0x10) != 0; }
    // The bytes of data the sample owns in the XI file; a negative length owns none.
    std::int64_t dataLength() const { return length < 0 ? 0 : length; }
};

using SampleList = std::vector<SampleNode>;

}  // namespace fenwaro
