#pragma once

// Small SoundFont 2 files that the tests make themselves, byte by byte as the
// format lays them out: a RIFF form "sfbk" of three lists, INFO (ifil, isng,
// INAM), sdta (smpl, and sm24 when given) and pdta (phdr, pbag, pmod, pgen,
// inst, ibag, imod, igen, shdr, each list closed by its terminal record).
// The bag, generator and modulator indices are counted from the zones given.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct SfGenerator {
    std::uint16_t oper = 0;
    std::uint16_t amount = 0;
};

struct SfModulator {
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    std::int16_t amount = 0;
    std::uint16_t amountSource = 0;
    std::uint16_t transform = 0;
};

struct SfZone {
    std::vector<SfGenerator> generators;
    std::vector<SfModulator> modulators;
};

// Names are written as their first 20 bytes, NUL-padded; a name of 20 bytes has no NUL.
struct SfPreset {
    std::string name;
    std::uint16_t preset = 0;
    std::uint16_t bank = 0;
    std::uint32_t library = 0;
    std::uint32_t genre = 0;
    std::uint32_t morphology = 0;
    std::vector<SfZone> zones;
};

struct SfInstrument {
    std::string name;
    std::vector<SfZone> zones;
};

struct SfSample {
    std::string name;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t startLoop = 0;
    std::uint32_t endLoop = 0;
    std::uint32_t sampleRate = 22050;
    std::uint8_t originalPitch = 60;
    std::int8_t pitchCorrection = 0;
    std::uint16_t sampleLink = 0;
    std::uint16_t sampleType = 1;
};

struct SfFont {
    std::uint16_t versionMajor = 2;
    std::uint16_t versionMinor = 1;
    std::string name = "Test font";
    std::string soundEngine = "EMU8000";
    std::vector<SfPreset> presets;
    std::vector<SfInstrument> instruments;
    std::vector<SfSample> samples;
    std::vector<std::int16_t> frames;                   // the smpl chunk
    std::optional<std::vector<std::uint8_t>> lowBytes;  // an sm24 chunk
};

// A chunk: its four-character tag and its data.
struct SfChunk {
    std::string tag;
    std::vector<std::uint8_t> data;
};

// The chunks of each list in file order, for a test to change before they are put together.
struct SfParts {
    std::vector<SfChunk> info;
    std::vector<SfChunk> sdta;
    std::vector<SfChunk> pdta;
};

[[nodiscard]] SfParts partsOf(const SfFont& font);
// The file: every length counted from the parts, a pad byte after an odd one.
[[nodiscard]] std::vector<std::uint8_t> assemble(const SfParts& parts);
[[nodiscard]] std::vector<std::uint8_t> soundFontBytes(const SfFont& font);

// The chunk of that tag in the list; throws when there is none.
SfChunk& chunkIn(std::vector<SfChunk>& list, const std::string& tag);

}  // namespace testing_support
