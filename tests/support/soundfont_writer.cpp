/*
 * Serializes a font description into a SoundFont file in two stages. The first turns it into
 * tagged chunks grouped by the file's three lists; the second nests those lists in a RIFF
 * container. Chunk sizes are computed only in the second stage, so a caller can look up a chunk in
 * between, change or resize its data, and still get matching lengths. Inside the chunks, records
 * refer to each other by index, and closing records mark where the last real one ends.
 */
#include "soundfont_writer.h"

#include <algorithm>
#include <stdexcept>

namespace testing_support {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, as RIFF requires; the cast keeps the low byte.
void put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Names fill a fixed 20 bytes. One of 20 characters or more is cut and has no closing NUL.
void putName(Bytes& out, const std::string& name) {
    for (std::size_t i = 0; i < 20; ++i) out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

// A text chunk's data: the text and one or two NULs, to an even length.
Bytes zeroTerminated(const std::string& text) {
    // "cross font" has 10 characters, so one NUL makes 11 and a second makes 12; a text of 3
    // characters needs just one.
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    if (out.size() % 2 != 0) out.push_back(0);
    return out;
}

// The stored size leaves out the pad byte: 3 bytes of data are written as size 3, the data and one
// 0, so that the next chunk starts at an even offset. The tag has to be four characters long,
// which is not checked.
void putChunk(Bytes& out, const std::string& tag, const Bytes& data) {
    out.insert(out.end(), tag.begin(), tag.end());
    put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) out.push_back(0);
}

// The list type is part of the data, so putChunk counts its four bytes in the size of the LIST
// chunk.
Bytes list(const std::string& type, const std::vector<SfChunk>& chunks) {
    Bytes data(type.begin(), type.end());
    for (const SfChunk& c : chunks) putChunk(data, c.tag, c.data);
    return data;
}

struct ZoneChunks {
    Bytes bags, modulators, generators;
};

// The bag, modulator and generator chunks of a level's zones; `firstBags`
// gets each header's first bag index, and one more for the closing header.

ZoneChunks zoneChunks(const std::vector<const std::vector<SfZone>*>& owners, std::vector<std::uint16_t>& firstBags) {
    // A bag holds the index of its zone's first generator and modulator, and the next bag tells
    // where the zone ends. Owners with 2, 1 and 2 zones give firstBags 0, 2, 3, 5. The indexes are
    // 16-bit and wrap beyond 65535. firstBags is appended to, so it must come in empty.
    ZoneChunks out;
    std::uint16_t bags = 0, gens = 0, mods = 0;
    for (const std::vector<SfZone>* zones : owners) {
        firstBags.push_back(bags);
        for (const SfZone& z : *zones) {
            // Written before the counters move on, so the bag names the start of its zone; a zone
            // without generators gets the same index as the next one.
            put16(out.bags, gens);
            put16(out.bags, mods);
            ++bags;
            for (const SfGenerator& g : z.generators) {
                put16(out.generators, g.oper);
                put16(out.generators, g.amount);
                ++gens;
            }
            for (const SfModulator& m : z.modulators) {
                put16(out.modulators, m.source);
                put16(out.modulators, m.destination);
                put16(out.modulators, static_cast<std::uint16_t>(m.amount));
                put16(out.modulators, m.amountSource);
                put16(out.modulators, m.transform);
                ++mods;
            }
        }
    }
    firstBags.push_back(bags);
    // The closing bag, modulator and generator.
    put16(out.bags, gens);
    put16(out.bags, mods);
    // One zeroed closing record each: a modulator is five 16-bit fields, a generator two.
    out.modulators.resize(out.modulators.size() + 10, 0);
    out.generators.resize(out.generators.size() + 4, 0);
    return out;
}

}  // namespace

SfParts partsOf(const SfFont& font) {
    SfParts parts;
    Bytes version;
    put16(version, font.versionMajor);
    put16(version, font.versionMinor);
    parts.info = {{"ifil", version}, {"isng", zeroTerminated(font.soundEngine)}, {"INAM", zeroTerminated(font.name)}};

    Bytes smpl;
    for (std::int16_t f : font.frames) put16(smpl, static_cast<std::uint16_t>(f));
    parts.sdta = {{"smpl", smpl}};
    // Stored as given, without a comparison with the number of frames.
    if (font.lowBytes) parts.sdta.push_back({"sm24", *font.lowBytes});

    std::vector<const std::vector<SfZone>*> presetZones, instrumentZones;
    for (const SfPreset& p : font.presets) presetZones.push_back(&p.zones);
    for (const SfInstrument& i : font.instruments) instrumentZones.push_back(&i.zones);
    std::vector<std::uint16_t> presetBags, instrumentBags;
    const ZoneChunks presetChunks = zoneChunks(presetZones, presetBags);
    const ZoneChunks instrumentChunks = zoneChunks(instrumentZones, instrumentBags);

    Bytes phdr;
    // Runs one step past the presets to write the closing header, whose bag index is the extra
    // entry that zoneChunks appended. Without it the last preset would have no end to its zones.
    // Each record is 38 bytes.
    for (std::size_t i = 0; i <= font.presets.size(); ++i) {
        const bool closing = i == font.presets.size();
        SfPreset p = closing ? SfPreset{} : font.presets[i];
        if (closing) p.name = "EOP";
        putName(phdr, p.name);
        put16(phdr, p.preset);
        put16(phdr, p.bank);
        put16(phdr, presetBags[i]);
        put32(phdr, p.library);
        put32(phdr, p.genre);
        put32(phdr, p.morphology);
    }
    Bytes inst;
    for (std::size_t i = 0; i <= font.instruments.size(); ++i) {
        putName(inst, i == font.instruments.size() ? "EOI" : font.instruments[i].name);
        put16(inst, instrumentBags[i]);
    }
    Bytes shdr;
    for (std::size_t i = 0; i <= font.samples.size(); ++i) {
        const bool closing = i == font.samples.size();
        // The closing record has only a name. Positions in real records are frame indexes into
        // smpl, not byte offsets.
        const SfSample s = closing ? SfSample{"EOS", 0, 0, 0, 0, 0, 0, 0, 0, 0} : font.samples[i];
        putName(shdr, s.name);
        put32(shdr, s.start);
        put32(shdr, s.end);
        put32(shdr, s.startLoop);
        put32(shdr, s.endLoop);
        put32(shdr, s.sampleRate);
        shdr.push_back(s.originalPitch);
        shdr.push_back(static_cast<std::uint8_t>(s.pitchCorrection));
        put16(shdr, s.sampleLink);
        put16(shdr, s.sampleType);
    }
    // SoundFont fixes the order of these nine chunks, so new entries or a reordering would make
    // the file invalid.
    parts.pdta = {{"phdr", phdr},
                  {"pbag", presetChunks.bags},
                  {"pmod", presetChunks.modulators},
                  {"pgen", presetChunks.generators},
                  {"inst", inst},
                  {"ibag", instrumentChunks.bags},
                  {"imod", instrumentChunks.modulators},
                  {"igen", instrumentChunks.generators},
                  {"shdr", shdr}};
    return parts;
}

// Works from the inside out, since each enclosing size needs the finished bytes within it. The
// form type sfbk counts toward the RIFF size.
std::vector<std::uint8_t> assemble(const SfParts& parts) {
    Bytes form{'s', 'f', 'b', 'k'};
    putChunk(form, "LIST", list("INFO", parts.info));
    putChunk(form, "LIST", list("sdta", parts.sdta));
    putChunk(form, "LIST", list("pdta", parts.pdta));
    Bytes file;
    putChunk(file, "RIFF", form);
    return file;
}

std::vector<std::uint8_t> soundFontBytes(const SfFont& font) { return assemble(partsOf(font)); }

// Returns the first chunk with the tag, as a reference into the vector: it can be edited in place,
// but adding or removing chunks may leave it dangling. A missing tag throws.
SfChunk& chunkIn(std::vector<SfChunk>& chunks, const std::string& tag) {
    const auto it = std::find_if(chunks.begin(), chunks.end(), [&](const SfChunk& c) { return c.tag == tag; });
    if (it == chunks.end()) throw std::invalid_argument("no " + tag + " chunk");
    return *it;
}

}  // namespace testing_support
