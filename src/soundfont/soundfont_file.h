#pragma once

// SoundFont 2 files read into plain records: the font's name and version,
// its presets, instruments and sample headers, each zone with its
// generators and modulators as raw as the file has them. The sample data is
// not read with them: the font gives where it lies, and readSampleFrames
// reads one sample at a time, so that a 148 MB font costs its headers.
//
// Why the project reads SoundFonts itself instead of with Debian's libgig:
// its SoundFont layer drops generators that the mapping to XI needs (initial
// attenuation, scale tuning, key number and velocity), clamps the
// preset-level generators, which are relative, to the absolute ranges (243
// lines on standard error for FluidR3_GM, and a sustainVolEnv of -1000
// becomes 0), computes pan wrongly, does not give preset zones their global
// zone's ranges, and opens files by path only: outside the file-system seam,
// so no fault tests, no fuzzing in memory, and no Windows names beyond the
// code page.
//
// Everything is read through a ByteFile, so the file system is the caller's
// (the host's, one in memory, one that fails a chosen call). A file that is
// not a SoundFont 2 font or breaks its layout throws Stop
// (exitUnsupportedInput) with one line that says what is wrong and at which
// byte; a failed file operation is the ByteFile's own failure line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/byte_file.h"

namespace fenwaro {

// Text from the font (its name and INFO strings, preset, instrument and
// sample names): outside input, the bytes as the file has them up to their
// first NUL, in no known encoding. It may hold "/", "..", control characters
// or bytes that are not UTF-8; nothing may take it as a file name or print it
// unchecked, which is why it does not turn into a std::string by itself.
class FontText {
public:
    FontText() = default;
    explicit FontText(std::string bytes) : bytes_(std::move(bytes)) {}
    [[nodiscard]] const std::string& bytes() const { return bytes_; }
    bool operator==(const FontText&) const = default;

private:
    std::string bytes_;
};

// Where a chunk's data lies in the file.
struct FontSpan {
    std::uint64_t offset = 0;  // of the first data byte
    std::uint32_t length = 0;  // in bytes
    bool operator==(const FontSpan&) const = default;
};

// One generator of a zone, as the file holds it.
struct FontGenerator {
    std::uint16_t oper = 0;
    std::uint16_t amount = 0;
    [[nodiscard]] std::int16_t signedAmount() const { return static_cast<std::int16_t>(amount); }
    // A range (keys, velocities): the low end is the first byte in the file.
    [[nodiscard]] std::uint8_t lo() const { return static_cast<std::uint8_t>(amount & 0xFFu); }
    [[nodiscard]] std::uint8_t hi() const { return static_cast<std::uint8_t>(amount >> 8); }
    bool operator==(const FontGenerator&) const = default;
};

// One modulator of a zone, as the file holds it.
struct FontModulator {
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    std::int16_t amount = 0;
    std::uint16_t amountSource = 0;
    std::uint16_t transform = 0;
    bool operator==(const FontModulator&) const = default;
};

// The generator that ends a preset zone and names its instrument, and the
// one that ends an instrument zone and names its sample.
inline constexpr std::uint16_t instrumentGenerator = 41;
inline constexpr std::uint16_t sampleIdGenerator = 53;

struct FontZone {
    std::vector<FontGenerator> generators;  // in file order, the closing one included
    std::vector<FontModulator> modulators;
    // The first zone of its preset or instrument whose generators do not end
    // with the closing generator: what it sets holds for every other zone.
    bool global = false;
    // The instrument (of a preset zone) or the sample (of an instrument zone)
    // that the zone's last generator names; the reader has checked that it
    // exists. None for a global zone, and for a later zone without the
    // closing generator, which sounds nothing.
    std::optional<std::uint16_t> link;
    bool operator==(const FontZone&) const = default;
};

struct FontPreset {
    FontText name;
    std::uint16_t preset = 0;  // the MIDI program number, 0 to 127
    std::uint16_t bank = 0;    // 128 for percussion kits
    std::uint32_t library = 0;
    std::uint32_t genre = 0;
    std::uint32_t morphology = 0;
    std::vector<FontZone> zones;
};

struct FontInstrument {
    FontText name;
    std::vector<FontZone> zones;
};

// A sample header: positions are frames from the start of the smpl data.
// The start and end of a sample in the file (not a ROM's) lie in the smpl
// data, checked; the loop points and the stereo link are not.
struct FontSample {
    FontText name;
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // one past the last frame
    std::uint32_t startLoop = 0;
    std::uint32_t endLoop = 0;
    std::uint32_t sampleRate = 0;
    std::uint8_t originalPitch = 0;   // the MIDI key it was recorded at; 255 unpitched
    std::int8_t pitchCorrection = 0;  // cents
    std::uint16_t sampleLink = 0;     // the other sample of a stereo pair: an index not checked
    std::uint16_t sampleType = 0;     // 1 mono, 2 right, 4 left, 8 linked; 0x8000 set: in a ROM
    [[nodiscard]] bool inRom() const { return (sampleType & 0x8000u) != 0; }
};

struct SoundFont {
    std::uint16_t versionMajor = 0;  // always 2
    std::uint16_t versionMinor = 0;
    FontText name;         // INAM
    FontText soundEngine;  // isng
    // Every record but the closing one of each list.
    std::vector<FontPreset> presets;
    std::vector<FontInstrument> instruments;
    std::vector<FontSample> samples;
    // The 16-bit frames (smpl; length 0 when the font has none), and the
    // low bytes of 24-bit frames (sm24), taken only where a font of version
    // 2.04 or later holds one byte for each frame; otherwise the 16-bit
    // frames are the whole data, as players take them.
    FontSpan sampleData;
    std::optional<FontSpan> sampleLowBytes;
};

// Reads the font's records from the file, checking every length, count and
// index that a later user would follow.
[[nodiscard]] SoundFont readSoundFont(ByteFile& file);

struct FontFrames {
    std::vector<std::int16_t> frames;    // start to end of the sample
    std::vector<std::uint8_t> lowBytes;  // with 24-bit data: each frame's low 8 bits; else empty
};

// The frames of font.samples[sample], read from the file the font was read
// from. A ROM sample, whose data is not in the file, throws Stop
// (exitUnsupportedInput).
[[nodiscard]] FontFrames readSampleFrames(ByteFile& file, const SoundFont& font, std::size_t sample);

}  // namespace fenwaro
