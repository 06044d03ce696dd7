#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fenwaro {

struct XiEnvelopePoint {
    std::uint16_t tick = 0;
    std::uint16_t value = 0;
};

// The 208-byte instrument block at XI offsets 66 to 273.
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

    // The sample that plays note 1 to 96.
    std::uint8_t sampleOfNote(int note) const { return sampleMap[static_cast<std::size_t>(note - 1)]; }

    static InstrumentHeader fromBytes(const std::array<std::uint8_t, byteSize>& bytes);
};

// One XI sample header, in file order.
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
