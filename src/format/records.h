#pragma once

// The fixed-size records of the bank file, shared by the writer and the reader.
// Each field carries the offset of its first byte from the start of its
// record (its RecordId included, where it has one) and what it holds; every
// number is little-endian. Names are the format's own where a reader of it knows one.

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
    std::uint16_t recordCode = 0;      // 0: the kind in the high byte, a number in the low byte
    std::uint16_t instrumentCode = 0;  // 2: bank * 256 + program (both 0-based); 0 for DATA

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("recordCode", r.recordCode);
        visit("instrumentCode", r.instrumentCode);
    }
};

// instrumentCode both ways: in the file its first byte is the program, its
// second the bank. Messages and programs count both from 1, as the
// configuration file does.
[[nodiscard]] constexpr std::uint16_t instrumentCodeOf(std::uint8_t bankNumber, std::uint8_t programNumber) {
    return static_cast<std::uint16_t>(bankNumber * 256 + programNumber);
}
[[nodiscard]] constexpr int midiProgramOf(std::uint16_t instrumentCode) { return (instrumentCode & 0xFF) + 1; }
[[nodiscard]] constexpr int midiBankOf(std::uint16_t instrumentCode) { return (instrumentCode >> 8) + 1; }

// PROG: the 8 bytes its content starts with; its PTCH, LAYR and WAVE chunks follow.
struct ProgramHeader {
    static constexpr std::size_t byteSize = 8;
    std::uint16_t recordCode = 0;      // 0: programKind + program
    std::uint16_t instrumentCode = 0;  // 2
    std::uint16_t versionMajor = 1;    // 4: the program record's version, 1.0; readers refuse any other
    std::uint16_t versionMinor = 0;    // 6

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("recordCode", r.recordCode);
        visit("instrumentCode", r.instrumentCode);
        visit("versionMajor", r.versionMajor);
        visit("versionMinor", r.versionMinor);
    }
};

// PTCH: the patch, what a MIDI program selects.
struct PatchRecord {
    static constexpr std::size_t byteSize = 20;
    std::uint16_t recordCode = patchKind;  // 0
    std::uint16_t instrumentCode = 0;      // 2
    std::uint16_t layerCount = 1;          // 4: LAYR chunks that follow
    std::uint8_t layerMode = 1;            // 6: 1 layered
    std::uint8_t exclusionMode = 0;        // 7: 0 none
    std::uint16_t exclusionGroup = 0;      // 8: 0 none
    std::uint8_t effect1 = 0;              // 10: 0 none
    std::uint8_t effect1Depth = 0;         // 11
    std::uint8_t effect2 = 0;              // 12: 0 none
    std::uint8_t effect2Depth = 0;         // 13
    std::uint8_t bankNumber = 0;           // 14: 0-based, as in instrumentCode
    std::uint8_t programNumber = 0;        // 15
    std::uint32_t layerPlaceholder = 0;    // 16: room for a loader's pointer to its layers; 0 in a file

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("recordCode", r.recordCode);
        visit("instrumentCode", r.instrumentCode);
        visit("layerCount", r.layerCount);
        visit("layerMode", r.layerMode);
        visit("exclusionMode", r.exclusionMode);
        visit("exclusionGroup", r.exclusionGroup);
        visit("effect1", r.effect1);
        visit("effect1Depth", r.effect1Depth);
        visit("effect2", r.effect2);
        visit("effect2Depth", r.effect2Depth);
        visit("bankNumber", r.bankNumber);
        visit("programNumber", r.programNumber);
        visit("layerPlaceholder", r.layerPlaceholder);
    }
};

// One of a layer's two low-frequency oscillators (tremolo, vibrato); all 0: off.
struct LayerLfo {
    static constexpr std::size_t byteSize = 8;
    std::uint16_t frequency = 0;  // 0
    std::int16_t depth = 0;       // 2
    std::int16_t sweep = 0;       // 4
    std::uint8_t shape = 0;       // 6
    std::uint8_t delay = 0;       // 7

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("frequency", r.frequency);
        visit("depth", r.depth);
        visit("sweep", r.sweep);
        visit("shape", r.shape);
        visit("delay", r.delay);
    }
};

// LAYR: the patch's one layer, how its keys sound; its WAVE chunks follow.
struct LayerRecord {
    static constexpr std::size_t byteSize = 44;
    std::uint16_t recordCode = layerKind + 1;  // 0
    std::uint16_t instrumentCode = 0;          // 2
    std::uint8_t waveCount = 0;                // 4: the key ranges, one WAVE chunk each
    std::uint8_t flags = 0;                    // 5: bit 0 retrigger
    std::uint8_t highRange = 255;              // 6: the layer's key (or velocity) span
    std::uint8_t lowRange = 0;                 // 7
    std::uint8_t pan = 64;                     // 8: 0 left, 64 centre, 127 right
    std::uint8_t panFreqScale = 0;             // 9: how far the key moves the pan; 0 not at all
    LayerLfo tremolo;                          // 10
    LayerLfo vibrato;                          // 18
    std::uint8_t velocityMode = 1;             // 26
    std::uint8_t attenuation = 0;              // 27
    std::uint16_t freqScale = 1024;            // 28: 1024 one semitone per key
    std::uint8_t freqCenter = 69;              // 30: the key the scaling pivots on (A4)
    std::uint8_t layerEvent = 1;               // 31: 1 sounds on key down
    std::uint16_t pitchEnvelopeRefCode = 0;    // 32: the pitch envelope's RecordId; 0: none
    std::uint16_t pitchEnvelopeRefInstrument = 0;
    std::uint16_t envelopeRefCode = envelopeKind + 1;  // 36: the volume envelope's RecordId (its ENVP)
    std::uint16_t envelopeRefInstrument = 0;
    std::uint32_t wavePlaceholder = 0;         // 40: room for a loader's pointer to its waves; 0 in a file

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("recordCode", r.recordCode);
        visit("instrumentCode", r.instrumentCode);
        visit("waveCount", r.waveCount);
        visit("flags", r.flags);
        visit("highRange", r.highRange);
        visit("lowRange", r.lowRange);
        visit("pan", r.pan);
        visit("panFreqScale", r.panFreqScale);
        visit("tremolo", r.tremolo);
        visit("vibrato", r.vibrato);
        visit("velocityMode", r.velocityMode);
        visit("attenuation", r.attenuation);
        visit("freqScale", r.freqScale);
        visit("freqCenter", r.freqCenter);
        visit("layerEvent", r.layerEvent);
        visit("pitchEnvelopeRef.recordCode", r.pitchEnvelopeRefCode);
        visit("pitchEnvelopeRef.instrumentCode", r.pitchEnvelopeRefInstrument);
        visit("envelopeRef.recordCode", r.envelopeRefCode);
        visit("envelopeRef.instrumentCode", r.envelopeRefInstrument);
        visit("wavePlaceholder", r.wavePlaceholder);
    }
};

// ENVP: the first 8 bytes of an envelope chunk, written on their own; its
// envelope records follow.
struct EnvelopeHead {
    static constexpr std::size_t byteSize = 8;
    std::uint16_t recordCode = envelopeKind + 1;  // 0
    std::uint16_t instrumentCode = 0;             // 2
    std::uint8_t envelopeCount = 1;               // 4: envelope records that follow in the chunk
    std::uint8_t flags = 0;                       // 5
    std::uint8_t sustainMode = 2;                 // 6: 1 one-shot, 2 sustain, 3 no sustain
    std::uint8_t indexType = 2;                   // 7: records chosen by 1 velocity, 2 key

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("recordCode", r.recordCode);
        visit("instrumentCode", r.instrumentCode);
        visit("envelopeCount", r.envelopeCount);
        visit("flags", r.flags);
        visit("sustainMode", r.sustainMode);
        visit("indexType", r.indexType);
    }
};

// One envelope record up to its points; the first starts at byte 8 of the
// chunk, right after the head, and each is followed by its points.
struct EnvelopeBody {
    static constexpr std::size_t byteSize = 12;
    std::uint16_t attackPointCount = 1;   // 0: points up to and including the sustain point
    std::uint16_t releasePointCount = 0;  // 2: points played after key-up
    std::uint16_t flatLevel = 255;        // 4: with the two below, 255, 63, 1 mark an envelope that is off
    std::uint16_t flatRate = 63;          // 6: a packed rate
    std::uint16_t releaseRate = 1;        // 8: a packed rate
    std::uint8_t highRange = 255;         // 10: the highest key (or velocity) the record serves
    std::uint8_t pad = 0;                 // 11

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("attackPointCount", r.attackPointCount);
        visit("releasePointCount", r.releasePointCount);
        visit("flatLevel", r.flatLevel);
        visit("flatRate", r.flatRate);
        visit("releaseRate", r.releaseRate);
        visit("highRange", r.highRange);
        visit("pad", r.pad);
    }
};

struct EnvelopePoint {
    static constexpr std::size_t byteSize = 4;
    std::uint16_t level = 0;  // 0: 0..255, linear in amplitude
    std::uint16_t rate = 0;   // 2: the packed rate of the span that ends here

    template <class Self, class Visit>
    static constexpr void fields(Self& r, Visit&& visit) {
        visit("level", r.level);
        visit("rate", r.rate);
    }
};

// An instrument without a volume envelope is written as the body's defaults
// above (one attack point, no release points, flat level 255, flat rate 63,
// release rate 1) with this one point; a player knows "envelope off" by them.
inline constexpr EnvelopePoint envelopeOffPoint{255, 63};

// A packed rate: bits 6-7 the scale k, bits 0-5 the step; the level moves by
// the step once every 8^k output frames. A step of 0 moves it at once.
[[nodiscard]] constexpr int rateScaleOf(std::uint16_t rate) { return (rate >> 6) & 3; }
[[nodiscard]] constexpr int rateStepOf(std::uint16_t rate) { return rate & 0x3F; }
[[nodiscard]] constexpr int rateFramesPerStep(std::uint16_t rate) { return 1 << (3 * rateScaleOf(rate)); }
[[nodiscard]] constexpr std::uint16_t packedRateOf(int scale, int step) {
    return static_cast<std::uint16_t>(scale * 64 + (step & 0x3F));
}
// Scale 3, step 1: one level every 512 frames.
inline constexpr std::uint16_t slowestRate = packedRateOf(3, 1);

// A whole envelope record: head, body and its attack and release points.
struct EnvelopeRecord {
    EnvelopeHead head;
    EnvelopeBody body;
    std::vector<EnvelopePoint> points;
};

// WAVE: one key range and where its sample lies.
struct WaveRecord {
    static constexpr std::size_t byteSize = 37;
    std::uint16_t recordCode = waveKind;  // 0: waveKind + the sample's 1-based number
    std::uint16_t instrumentCode = 0;     // 2
    std::int32_t waveSize = 0;            // 4: samples, with the 8-byte tail allowance
    std::int32_t dataStart = 0;           // 8: byte offset of the block in the ".dat" file
    std::int32_t loopStartPos = 0;        // 12: sixteenths of a sample
    std::int32_t loopEndPos = 0;          // 16: sixteenths of a sample
    std::uint32_t reservedLong = 0;       // 20
    std::int32_t pitchRatio = 0;          // 24: the format's sample_ratio
    std::uint8_t fadeoutLevel = 0;        // 28: the fadeout per tick after key-up, 0..127; 0 none
    std::uint8_t lowKey = 0;              // 29: both inclusive
    std::uint8_t highKey = 0;             // 30
    std::uint8_t waveFormat = 0;          // 31: the bits below
    std::uint8_t reservedByte = 0;        // 32
    std::uint16_t dataRefCode = dataKind;  // 33: the RecordId of the DATA chunk that names the ".dat" file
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

// waveFormat bits, by the names the format gives them. The converter sets
// signed and forward on every wave: its data is two's complement and plays
// forward; the sample converter adds the loop copy to waves marked forward.
inline constexpr std::uint8_t waveFormat8Bit = 0x01;           // clear: 16-bit
inline constexpr std::uint8_t waveFormatSigned = 0x02;
inline constexpr std::uint8_t waveFormatForward = 0x04;        // clear: backward
inline constexpr std::uint8_t waveFormatLooping = 0x08;        // the loop is on
inline constexpr std::uint8_t waveFormatBidirectional = 0x10;
inline constexpr std::uint8_t waveFormatMuLaw = 0x20;          // 8-bit mu-law data
inline constexpr std::uint8_t waveFormatRom = 0x80;            // the data lies in the card's ROM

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
