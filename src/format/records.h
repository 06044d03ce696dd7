#pragma once

// The fixed-size records of the bank file, shared by the writer and the reader.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/field_codec.h"

namespace fenwaro {

// Record kinds, the high byte of a record code.
inline constexpr std::uint16_t programKind = 0x0100;
inline constexpr std::uint16_t patchKind = 0x0200;
inline constexpr std::uint16_t layerKind = 0x0300;
inline constexpr std::uint16_t waveKind = 0x0400;
inline constexpr std::uint16_t envelopeKind = 0x0500;
inline constexpr std::uint16_t dataKind = 0x0700;

// The 4 bytes at the head of every record; also how records refer to each other.
struct RecordId {
    static constexpr std::size_t byteSize = 4;
    std::uint16_t recordCode = 0;
    std::uint16_t instrumentCode = 0;  // bank * 256 + program; 0 for DATA

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("recordCode", r.recordCode);
        visit("instrumentCode", r.instrumentCode);
    }
};

inline std::uint16_t instrumentCodeOf(std::uint8_t bankNumber, std::uint8_t programNumber) {
    return static_cast<std::uint16_t>(bankNumber * 256 + programNumber);
}

struct ProgramHeader {
    static constexpr std::size_t byteSize = 8;
    std::uint16_t recordCode = 0;
    std::uint16_t instrumentCode = 0;
    std::uint16_t constant4 = 1;
    std::uint16_t constant6 = 0;

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("recordCode", r.recordCode);
        visit("instrumentCode", r.instrumentCode);
        visit("constant4", r.constant4);
        visit("constant6", r.constant6);
    }
};

struct PatchRecord {
    static constexpr std::size_t byteSize = 20;
    std::uint16_t recordCode = patchKind;
    std::uint16_t instrumentCode = 0;
    std::uint16_t constant4 = 1;
    std::uint8_t constant6 = 1;
    std::uint8_t constant7 = 0;
    std::uint16_t constant8 = 0;
    std::uint8_t constant10 = 0;
    std::uint8_t constant11 = 0;
    std::uint8_t constant12 = 0;
    std::uint8_t constant13 = 0;
    std::uint8_t bankNumber = 0;
    std::uint8_t programNumber = 0;
    std::uint32_t constant16 = 0;

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("recordCode", r.recordCode);
        visit("instrumentCode", r.instrumentCode);
        visit("constant4", r.constant4);
        visit("constant6", r.constant6);
        visit("constant7", r.constant7);
        visit("constant8", r.constant8);
        visit("constant10", r.constant10);
        visit("constant11", r.constant11);
        visit("constant12", r.constant12);
        visit("constant13", r.constant13);
        visit("bankNumber", r.bankNumber);
        visit("programNumber", r.programNumber);
        visit("constant16", r.constant16);
    }
};

struct LayerRecord {
    static constexpr std::size_t byteSize = 44;
    std::uint16_t recordCode = layerKind + 1;
    std::uint16_t instrumentCode = 0;
    std::uint8_t waveCount = 0;  // the key ranges, one WAVE chunk each
    std::uint8_t constant5 = 0;
    std::uint8_t constant6 = 255;
    std::uint8_t constant7 = 0;
    std::uint8_t constant8 = 64;
    std::uint8_t constant9 = 0;
    // Two groups of the same shape: three 2-byte fields, then two 1-byte fields.
    std::uint16_t group1Word10 = 0;
    std::uint16_t group1Word12 = 0;
    std::uint16_t group1Word14 = 0;
    std::uint8_t group1Byte16 = 0;
    std::uint8_t group1Byte17 = 0;
    std::uint16_t group2Word18 = 0;
    std::uint16_t group2Word20 = 0;
    std::uint16_t group2Word22 = 0;
    std::uint8_t group2Byte24 = 0;
    std::uint8_t group2Byte25 = 0;
    std::uint8_t constant26 = 1;
    std::uint8_t constant27 = 0;
    std::uint16_t constant28 = 1024;
    std::uint8_t constant30 = 69;
    std::uint8_t constant31 = 1;
    std::uint32_t constant32 = 0;
    std::uint16_t envelopeRefCode = envelopeKind + 1;
    std::uint16_t envelopeRefInstrument = 0;
    std::uint32_t constant40 = 0;

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("recordCode", r.recordCode);
        visit("instrumentCode", r.instrumentCode);
        visit("waveCount", r.waveCount);
        visit("constant5", r.constant5);
        visit("constant6", r.constant6);
        visit("constant7", r.constant7);
        visit("constant8", r.constant8);
        visit("constant9", r.constant9);
        visit("group1Word10", r.group1Word10);
        visit("group1Word12", r.group1Word12);
        visit("group1Word14", r.group1Word14);
        visit("group1Byte16", r.group1Byte16);
        visit("group1Byte17", r.group1Byte17);
        visit("group2Word18", r.group2Word18);
        visit("group2Word20", r.group2Word20);
        visit("group2Word22", r.group2Word22);
        visit("group2Byte24", r.group2Byte24);
        visit("group2Byte25", r.group2Byte25);
        visit("constant26", r.constant26);
        visit("constant27", r.constant27);
        visit("constant28", r.constant28);
        visit("constant30", r.constant30);
        visit("constant31", r.constant31);
        visit("constant32", r.constant32);
        visit("envelopeRef.recordCode", r.envelopeRefCode);
        visit("envelopeRef.instrumentCode", r.envelopeRefInstrument);
        visit("constant40", r.constant40);
    }
};

// The first 8 bytes of an envelope record, written on their own.
struct EnvelopeHead {
    static constexpr std::size_t byteSize = 8;
    std::uint16_t recordCode = envelopeKind + 1;
    std::uint16_t instrumentCode = 0;
    std::uint8_t envelopeCount = 1;  // envelope records that follow in the chunk
    std::uint8_t constant5 = 0;
    std::uint8_t sustainMode = 2;
    std::uint8_t constant7 = 2;

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("recordCode", r.recordCode);
        visit("instrumentCode", r.instrumentCode);
        visit("envelopeCount", r.envelopeCount);
        visit("constant5", r.constant5);
        visit("sustainMode", r.sustainMode);
        visit("constant7", r.constant7);
    }
};

// The envelope record from offset 8 up to its points.
struct EnvelopeBody {
    static constexpr std::size_t byteSize = 12;
    std::uint16_t attackPointCount = 1;
    std::uint16_t releasePointCount = 0;
    std::uint16_t flatLevel = 255;
    std::uint16_t flatRate = 63;
    std::uint16_t releaseRate = 1;
    std::uint8_t constant18 = 255;
    std::uint8_t constant19 = 0;

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("attackPointCount", r.attackPointCount);
        visit("releasePointCount", r.releasePointCount);
        visit("flatLevel", r.flatLevel);
        visit("flatRate", r.flatRate);
        visit("releaseRate", r.releaseRate);
        visit("constant18", r.constant18);
        visit("constant19", r.constant19);
    }
};

struct EnvelopePoint {
    static constexpr std::size_t byteSize = 4;
    std::uint16_t level = 0;
    std::uint16_t rate = 0;  // packed: scale in bits 6-7, step in bits 0-5

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("level", r.level);
        visit("rate", r.rate);
    }
};

// A whole envelope record: head, body and its attack and release points.
struct EnvelopeRecord {
    EnvelopeHead head;
    EnvelopeBody body;
    std::vector<EnvelopePoint> points;
};

struct WaveRecord {
    static constexpr std::size_t byteSize = 37;
    std::uint16_t recordCode = waveKind;
    std::uint16_t instrumentCode = 0;
    std::int32_t waveSize = 0;      // samples, with the tail allowance
    std::int32_t dataStart = 0;     // byte offset in the ".dat" file
    std::int32_t loopStartPos = 0;  // sixteenths of a sample
    std::int32_t loopEndPos = 0;
    std::uint32_t reservedLong = 0;
    std::int32_t pitchRatio = 0;
    std::uint8_t fadeoutLevel = 0;
    std::uint8_t lowKey = 0;
    std::uint8_t highKey = 0;
    std::uint8_t waveFormat = 0;
    std::uint8_t reservedByte = 0;
    std::uint16_t dataRefCode = dataKind;
    std::uint16_t dataRefInstrument = 0;

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("recordCode", r.recordCode);
        visit("instrumentCode", r.instrumentCode);
        visit("waveSize", r.waveSize);
        visit("dataStart", r.dataStart);
        visit("loopStartPos", r.loopStartPos);
        visit("loopEndPos", r.loopEndPos);
        visit("reservedLong", r.reservedLong);
        visit("pitchRatio", r.pitchRatio);
        visit("fadeoutLevel", r.fadeoutLevel);
        visit("lowKey", r.lowKey);
        visit("highKey", r.highKey);
        visit("waveFormat", r.waveFormat);
        visit("reservedByte", r.reservedByte);
        visit("dataRef.recordCode", r.dataRefCode);
        visit("dataRef.instrumentCode", r.dataRefInstrument);
    }
};

// waveFormat bits.
inline constexpr std::uint8_t waveFormat8Bit = 0x01;
inline constexpr std::uint8_t waveFormatAlways = 0x02;
inline constexpr std::uint8_t waveFormatLoopCopy = 0x04;
inline constexpr std::uint8_t waveFormatLooping = 0x08;
inline constexpr std::uint8_t waveFormatBidirectional = 0x10;

// Where a wave's samples lie in its ".dat" file: the block from dataStart,
// and the data part of it, the block less the 8-byte tail allowance in
// whole samples.
[[nodiscard]] inline std::int64_t bytesPerSampleOf(const WaveRecord& w) {
    return (w.waveFormat & waveFormat8Bit) != 0 ? 1 : 2;
}
[[nodiscard]] inline std::int64_t blockBytesOf(const WaveRecord& w) { return std::int64_t{w.waveSize} * bytesPerSampleOf(w); }
[[nodiscard]] inline std::int64_t dataBytesOf(const WaveRecord& w) {
    const std::int64_t bytes = blockBytesOf(w) - 8;
    return bytes <= 0 ? 0 : bytes / bytesPerSampleOf(w) * bytesPerSampleOf(w);
}

}  // namespace fenwaro
