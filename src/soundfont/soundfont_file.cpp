/*
 * Turns the bytes of a RIFF file of form sfbk into a SoundFont, checking lengths and indices on
 * the way. The reader first finds the INFO, sdta and pdta lists, then reads them in that order,
 * because each step leaves in the font what a later one needs: the version decides whether 24-bit
 * data counts, and the length of the sample data bounds the sample headers. Layout errors leave
 * through failUnsupportedInput, which throws, so the code after a check relies on it. Sample data
 * stays in the file; only its place is kept, and readSampleFrames later uses that to load one
 * sample.
 */
#include "soundfont/soundfont_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "host/little_endian.h"
#include "host/stop.h"

namespace fenwaro {

namespace {

using Tag = std::array<char, 4>;

// Begins with a space, so that it can be joined straight onto a word: "chunk" + at(12) gives
// "chunk at byte 12".
std::string at(std::uint64_t offset) { return " at byte " + std::to_string(offset); }

// A tag from the file as its characters, with those that do not print as \xNN.
std::string tagText(const Tag& tag) {
    std::string text;
    for (const char c : tag) {
        // Goes through unsigned char because a plain char may be signed: byte 0x80 would then
        // reach snprintf as a negative int and print as \xFFFFFF80.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            // An escape takes four characters and the closing NUL, so eight bytes are enough.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

// Adds the plural "s" for every count but one: "0 samples", "1 sample", "2 samples".
std::string counted(std::size_t count, const std::string& thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// Whether the tag is the four characters at `name`.
bool is(const Tag& tag, const char* name) { return std::equal(tag.begin(), tag.end(), name); }

// A chunk found in the file: tag, length, and for a RIFF or LIST chunk the
// form type in its first four bytes.
struct Chunk {
    Tag tag{};
    // 64 bits wide, so that adding the header and a 32-bit length near 4 GiB does not wrap round
    // in body() and end().
    std::uint64_t offset = 0;  // of the tag
    std::uint32_t length = 0;
    Tag form{};

    [[nodiscard]] std::uint64_t body() const { return offset + 8; }
    // Leaves out the pad byte after an odd length. A chunk at byte 12 with length 5 has its body
    // at 20 and its end at 25, while the next chunk starts at 26.
    [[nodiscard]] std::uint64_t end() const { return body() + length; }
};

// A chunk of records read whole: the pdta chunks.
struct Records {
    // Only the pointer is kept, so the text must outlive the Records; the callers pass string
    // literals.
    const char* tag = "";
    Chunk chunk;
    // Must be set before count() is called, since count() divides by it; records() fills it in.
    std::size_t size = 0;  // of one record
    std::vector<std::uint8_t> bytes;

    [[nodiscard]] std::size_t count() const { return bytes.size() / size; }
    // The index is not checked here. Callers keep it below count(), for the most part through the
    // checks in follow().
    [[nodiscard]] const std::uint8_t* record(std::size_t index) const { return bytes.data() + index * size; }
    // The place in the file rather than in `bytes`, for messages: with the body at byte 1000 and
    // records of 38 bytes, record 2 is at byte 1076.
    [[nodiscard]] std::uint64_t offsetOf(std::size_t index) const { return chunk.body() + index * size; }
    [[nodiscard]] std::string name(std::size_t index) const {
        return std::string(tag) + " record " + std::to_string(index) + at(offsetOf(index));
    }
    // `field` is a byte offset within the record, not the number of a field.
    [[nodiscard]] std::uint16_t word(std::size_t index, std::size_t field) const {
        return loadLittleEndian<std::uint16_t>(record(index) + field);
    }
    [[nodiscard]] std::uint32_t dword(std::size_t index, std::size_t field) const {
        return loadLittleEndian<std::uint32_t>(record(index) + field);
    }
};

// A name field of 20 bytes: up to its first NUL.
FontText nameField(const std::uint8_t* field) {
    // The search stops after 20 bytes, so a name that fills the field without a NUL is taken whole
    // and the next field is not read into it.
    const auto* begin = reinterpret_cast<const char*>(field);
    return FontText(std::string(begin, static_cast<std::size_t>(std::find(begin, begin + 20, '\0') - begin)));
}

class FontReader {
public:
    // The size is taken once and bounds every length read later, so the file must not shrink while
    // the reader is at work.
    explicit FontReader(ByteFile& file) : file_(file), fileSize_(static_cast<std::uint64_t>(file.size())) {}

    SoundFont read() {
        const Chunk riff = readRiffHeader();
        // The first list of each kind is used; a repeated one and chunks of other kinds are passed
        // over. The lists may come in any order in the file.
        std::optional<Chunk> info, sdta, pdta;
        // The children start after the four bytes of the form type, at byte 12. readRiffHeader has
        // refused lengths below 4, so the start cannot lie past the end.
        for (const Chunk& c : children(riff.body() + 4, riff.end(), "the RIFF chunk" + at(riff.offset))) {
            if (!is(c.tag, "LIST")) continue;
            if (is(c.form, "INFO") && !info) info = c;
            if (is(c.form, "sdta") && !sdta) sdta = c;
            if (is(c.form, "pdta") && !pdta) pdta = c;
        }
        if (!info) failUnsupportedInput("the font has no INFO list (its version and name)");
        if (!sdta) failUnsupportedInput("the font has no sdta list (its sample data)");
        if (!pdta) failUnsupportedInput("the font has no pdta list (its presets, instruments and samples)");

        SoundFont font;
        // readInfo must come before readSampleChunks, which looks at the minor version, and that
        // before readPresetData, which checks sample headers against the length of the smpl data.
        readInfo(*info, font);
        readSampleChunks(*sdta, font);
        readPresetData(*pdta, font);
        return font;
    }

private:
    // Seeks before each read, so no caller depends on where an earlier read left the file.
    void readAt(std::uint64_t offset, void* into, std::size_t count) {
        file_.seek(static_cast<std::int64_t>(offset));
        file_.readAll(into, count);
    }

    std::vector<std::uint8_t> bodyOf(const Chunk& c) {
        // The length has been checked against the end of the parent chunk, and so against the file
        // size: a false length cannot ask for more memory than the file has bytes.
        std::vector<std::uint8_t> bytes(c.length);
        if (!bytes.empty()) readAt(c.body(), bytes.data(), bytes.size());
        return bytes;
    }

    Chunk readRiffHeader() {
        std::array<std::uint8_t, 12> head{};
        // Asks for no more than the file holds, so that a short or empty file gets a message about
        // its format instead of a failed read.
        const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize_, head.size()));
        if (got > 0) readAt(0, head.data(), got);
        if (got < 4 || std::memcmp(head.data(), "RIFF", 4) != 0) {
            failUnsupportedInput("not a SoundFont (no RIFF sfbk header at byte 0)");
        }
        // Reached with 4 to 11 bytes that begin with RIFF; anything shorter was refused above as
        // not a SoundFont.
        if (got < 12) failUnsupportedInput("the file is cut short inside the RIFF header" + at(fileSize_));
        Chunk riff;
        std::memcpy(riff.tag.data(), head.data(), 4);
        riff.length = loadLittleEndian<std::uint32_t>(head.data() + 4);
        std::memcpy(riff.form.data(), head.data() + 8, 4);
        if (!is(riff.form, "sfbk")) {
            failUnsupportedInput("not a SoundFont: a RIFF file of form '" + tagText(riff.form) + "'" + at(8) +
                                 " (sfbk expected)");
        }
        // The length counts from byte 8 and so includes the form type. With less than 4, the
        // children would begin past the end of the chunk.
        if (riff.length < 4) {
            failUnsupportedInput("the RIFF chunk at byte 0 is " + std::to_string(riff.length) +
                                 " bytes long, too short for its form type");
        }
        // Only a chunk longer than the file is refused; bytes after its end are ignored. In a file
        // of 100 bytes a length of 92 fits exactly and 93 fails.
        if (riff.end() > fileSize_) {
            failUnsupportedInput("the file is cut short" + at(fileSize_) + ": its RIFF chunk at byte 0 says " +
                                 std::to_string(riff.length) + " bytes");
        }
        return riff;
    }

    // The chunks in [begin, end) of the file, which lie inside `parent`
    // (named for the messages). Each must end inside it; a pad byte after an
    // odd length is passed over.
    std::vector<Chunk> children(std::uint64_t begin, std::uint64_t end, const std::string& parent) {
        std::vector<Chunk> found;
        std::uint64_t offset = begin;
        // Every pass moves on by at least the 8 header bytes, so the loop ends even when all
        // lengths are zero.
        while (offset < end) {
            if (end - offset < 8) {
                failUnsupportedInput("a chunk header" + at(offset) + " runs past byte " + std::to_string(end) +
                                     ", where " + parent + " ends");
            }
            std::array<std::uint8_t, 8> head{};
            readAt(offset, head.data(), head.size());
            Chunk c;
            std::memcpy(c.tag.data(), head.data(), 4);
            c.offset = offset;
            c.length = loadLittleEndian<std::uint32_t>(head.data() + 4);
            // The check above left room for the header, so the subtraction cannot go below zero. A
            // length equal to the difference is allowed: the chunk then ends with its parent.
            if (c.length > end - c.body()) {
                failUnsupportedInput("the " + tagText(c.tag) + " chunk" + at(offset) + " says " +
                                     std::to_string(c.length) + " bytes, running past byte " + std::to_string(end) +
                                     ", where " + parent + " ends");
            }
            // Only a LIST gets a form type; for other chunks `form` stays all zeros. The minimum
            // length checked here is what lets listChildren skip four bytes.
            if (is(c.tag, "LIST")) {
                if (c.length < 4) {
                    failUnsupportedInput("the LIST chunk" + at(offset) + " is " + std::to_string(c.length) +
                                         " bytes long, too short for its list type");
                }
                readAt(c.body(), c.form.data(), 4);
            }
            found.push_back(c);
            offset = c.end();
            // An odd chunk that ends exactly where its parent does may lack its pad byte. The
            // value of a pad byte is not looked at.
            if (c.length % 2 != 0 && offset < end) ++offset;
        }
        return found;
    }

    std::vector<Chunk> listChildren(const Chunk& list) {
        // For LIST chunks found by children() only, as it takes the first four bytes of the body
        // to be the list type.
        return children(list.body() + 4, list.end(), "the " + tagText(list.form) + " list" + at(list.offset));
    }

    // Text chunks hold at most 256 bytes that count.
    FontText textOf(const Chunk& c) {
        // The cap also keeps a huge text chunk from being read whole. Without a NUL in these
        // bytes, all of them become the text.
        std::vector<std::uint8_t> bytes(std::min<std::uint32_t>(c.length, 256));
        if (!bytes.empty()) readAt(c.body(), bytes.data(), bytes.size());
        const auto nul = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
        return FontText(std::string(bytes.begin(), nul));
    }

    // The first ifil counts and later ones are passed over, while a later INAM or isng replaces an
    // earlier one. The name and the sound engine may be missing; the version may not.
    void readInfo(const Chunk& info, SoundFont& font) {
        bool haveVersion = false;
        for (const Chunk& c : listChildren(info)) {
            if (is(c.tag, "ifil") && !haveVersion) {
                if (c.length != 4) {
                    failUnsupportedInput("the ifil chunk" + at(c.offset) + " is " + std::to_string(c.length) +
                                         " bytes long (4 expected)");
                }
                std::array<std::uint8_t, 4> version{};
                readAt(c.body(), version.data(), version.size());
                // Two words, major first: the bytes 02 00 04 00 give major 2 and minor 4.
                font.versionMajor = loadLittleEndian<std::uint16_t>(version.data());
                font.versionMinor = loadLittleEndian<std::uint16_t>(version.data() + 2);
                haveVersion = true;
                if (font.versionMajor != 2) {
                    failUnsupportedInput("SoundFont version " + std::to_string(font.versionMajor) + "." +
                                         std::to_string(font.versionMinor) + at(c.body()) +
                                         " is not supported (version 2 expected)");
                }
            } else if (is(c.tag, "INAM")) {
                font.name = textOf(c);
            } else if (is(c.tag, "isng")) {
                font.soundEngine = textOf(c);
            }
        }
        if (!haveVersion) {
            failUnsupportedInput("the INFO list" + at(info.offset) + " has no ifil chunk (the font's version)");
        }
    }

    void readSampleChunks(const Chunk& sdta, SoundFont& font) {
        std::optional<Chunk> smpl, sm24;
        for (const Chunk& c : listChildren(sdta)) {
            if (is(c.tag, "smpl") && !smpl) smpl = c;
            if (is(c.tag, "sm24") && !sm24) sm24 = c;
        }
        // Without a smpl chunk the length stays 0, so readSamples then accepts only ROM samples
        // and samples that end at frame 0.
        if (smpl) font.sampleData = {smpl->body(), smpl->length};
        // One low byte a frame, padded to an even length; anything else is no 24-bit data.
        const std::uint32_t frames = font.sampleData.length / 2;
        // With 10 bytes of smpl there are 5 frames, and sm24 may have 5 or 6 bytes; with 8 bytes
        // there are 4 frames, and only 4 will do. An sm24 chunk that does not fit is ignored, not
        // refused, and the 16-bit frames are used alone.
        if (sm24 && font.versionMinor >= 4 &&
            (sm24->length == frames || (frames % 2 != 0 && sm24->length == frames + 1))) {
            font.sampleLowBytes = FontSpan{sm24->body(), sm24->length};
        }
    }

    // Finds the first chunk with the tag and loads it. What it returns has at least one record, so
    // callers can take count() - 1 without wrapping below zero.
    Records records(const std::vector<Chunk>& chunks, const Chunk& pdta, const char* tag, std::size_t size) {
        const auto c = std::find_if(chunks.begin(), chunks.end(), [&](const Chunk& k) { return is(k.tag, tag); });
        if (c == chunks.end()) failUnsupportedInput("the pdta list" + at(pdta.offset) + " has no " + tag + " chunk");
        // A length of 0 passes this test; the count below catches it.
        if (c->length % size != 0) {
            failUnsupportedInput(std::string("the ") + tag + " chunk" + at(c->offset) + " is " +
                                 std::to_string(c->length) + " bytes long, not a whole number of its " +
                                 std::to_string(size) + "-byte records");
        }
        Records r{tag, *c, size, bodyOf(*c)};
        if (r.count() == 0) {
            failUnsupportedInput(std::string("the ") + tag + " chunk" + at(c->offset) +
                                 " holds no records: its closing record is missing");
        }
        return r;
    }

    void readPresetData(const Chunk& pdta, SoundFont& font) {
        const std::vector<Chunk> chunks = listChildren(pdta);
        // All nine chunks are loaded before any is interpreted, so a missing one is reported ahead
        // of a bad index. The numbers are the record sizes in bytes.
        const Records phdr = records(chunks, pdta, "phdr", 38);
        const Records pbag = records(chunks, pdta, "pbag", 4);
        const Records pmod = records(chunks, pdta, "pmod", 10);
        const Records pgen = records(chunks, pdta, "pgen", 4);
        const Records inst = records(chunks, pdta, "inst", 22);
        const Records ibag = records(chunks, pdta, "ibag", 4);
        const Records imod = records(chunks, pdta, "imod", 10);
        const Records igen = records(chunks, pdta, "igen", 4);
        const Records shdr = records(chunks, pdta, "shdr", 46);

        readSamples(shdr, font);
        std::vector<std::vector<FontZone>> instrumentZones =
            zonesOf(inst, 20, ibag, igen, imod, sampleIdGenerator, "sample", shdr.count() - 1);
        // Stops short of the closing record, as zonesOf does, so index i has its entry in
        // instrumentZones.
        for (std::size_t i = 0; i + 1 < inst.count(); ++i) {
            font.instruments.push_back({nameField(inst.record(i)), std::move(instrumentZones[i])});
        }
        std::vector<std::vector<FontZone>> presetZones =
            zonesOf(phdr, 24, pbag, pgen, pmod, instrumentGenerator, "instrument", inst.count() - 1);
        for (std::size_t i = 0; i + 1 < phdr.count(); ++i) {
            FontPreset p;
            p.name = nameField(phdr.record(i));
            // The word at offset 24, between the bank and the library, is the bag index, which
            // zonesOf has already used.
            p.preset = phdr.word(i, 20);
            p.bank = phdr.word(i, 22);
            p.library = phdr.dword(i, 26);
            p.genre = phdr.dword(i, 30);
            p.morphology = phdr.dword(i, 34);
            p.zones = std::move(presetZones[i]);
            font.presets.push_back(std::move(p));
        }
    }

    // The zones of every header but the closing one: header i owns the bags
    // from its bag index to the next header's, bag j the generators and
    // modulators from its indices to the next bag's. Every index must follow
    // the one before it, and the closing records must exist.
    static std::vector<std::vector<FontZone>> zonesOf(const Records& headers, std::size_t bagField, const Records& bags,
                                                      const Records& gens, const Records& mods, std::uint16_t closing,
                                                      const char* linkName, std::size_t linkCount) {
        const std::size_t lastHeader = headers.count() - 1;
        // This must come first: it proves that lastBag is a record of `bags`, which the two calls
        // below need. They check the bags only up to lastBag; later ones belong to no header and
        // are not looked at.
        const std::size_t lastBag = follow(headers, bagField, bags);
        follow(bags, 0, gens, lastBag);
        follow(bags, 2, mods, lastBag);

        std::vector<std::vector<FontZone>> zones(lastHeader);
        for (std::size_t h = 0; h < lastHeader; ++h) {
            const std::size_t firstBag = headers.word(h, bagField);
            // Reading header h + 1 is why the closing record is needed. With bag indices 0, 2, 2,
            // 5 the first header owns bags 0 and 1, the second none and the third bags 2 to 4.
            const std::size_t endBag = headers.word(h + 1, bagField);
            for (std::size_t b = firstBag; b < endBag; ++b) {
                FontZone zone;
                // Bag b + 1 is at most lastBag, and follow() has shown that its indices lie inside
                // `gens` and `mods`, so these loops need no bounds checks of their own.
                for (std::size_t g = bags.word(b, 0); g < bags.word(b + 1, 0); ++g) {
                    zone.generators.push_back({gens.word(g, 0), gens.word(g, 2)});
                }
                for (std::size_t m = bags.word(b, 2); m < bags.word(b + 1, 2); ++m) {
                    zone.modulators.push_back({mods.word(m, 0), mods.word(m, 2),
                                               static_cast<std::int16_t>(mods.word(m, 4)), mods.word(m, 6),
                                               mods.word(m, 8)});
                }
                // Only the last generator makes a link. The same operator earlier in the zone
                // stays in the list as raw data and is not checked.
                if (!zone.generators.empty() && zone.generators.back().oper == closing) {
                    const std::uint16_t linked = zone.generators.back().amount;
                    if (linked >= linkCount) {
                        // Used only for the message. The zone has a generator, so the next bag's
                        // index is at least 1 and the subtraction cannot wrap.
                        const std::size_t g = bags.word(b + 1, 0) - 1;
                        failUnsupportedInput(gens.name(g) + " (" + bags.tag + " record " + std::to_string(b) +
                                             ") names " + linkName + " " + std::to_string(linked) +
                                             ", but the font has " + counted(linkCount, linkName));
                    }
                    zone.link = linked;
                } else {
                    // A first zone with no generators at all counts as global too; a later zone
                    // without the closing generator gets neither the flag nor a link.
                    zone.global = b == firstBag;
                }
                zones[h].push_back(std::move(zone));
            }
        }
        return zones;
    }

    // Checks that the index field of records [0, last] of `from` never goes
    // back and that the last one names a record of `to` (its closing one,
    // when `to` is as long as it should be). Gives that last index.
    static std::size_t follow(const Records& from, std::size_t field, const Records& to,
                              std::optional<std::size_t> last = std::nullopt) {
        // Without `last`, the check runs to the final record of `from`. A caller that gives `last`
        // must know that it is a record of `from`.
        const std::size_t closing = last.value_or(from.count() - 1);
        for (std::size_t i = 1; i <= closing; ++i) {
            const std::uint16_t before = from.word(i - 1, field);
            const std::uint16_t index = from.word(i, field);
            // Equal indices are allowed and mean that the earlier record owns nothing.
            if (index < before) {
                failUnsupportedInput(from.name(i) + " starts at " + to.tag + " record " + std::to_string(index) +
                                     ", before " + from.tag + " record " + std::to_string(i - 1) + " does (at " +
                                     std::to_string(before) + ")");
            }
        }
        const std::size_t end = from.word(closing, field);
        // The index must name a record, not just the end of the list. If `to` has 5 records, 4
        // passes, 5 fails with the note about the closing record, and 6 fails without it. A lower
        // index passes and leaves the records after it unused.
        if (end >= to.count()) {
            const std::string missing = end == to.count() ? " (its closing record is missing)" : "";
            failUnsupportedInput(from.name(closing) + " ends the list at " + to.tag + " record " + std::to_string(end) +
                                 ", past the " + counted(to.count(), "record") + " of the " + to.tag + " chunk" +
                                 at(to.chunk.offset) + missing);
        }
        return end;
    }

    // Needs font.sampleData to be set already. The closing record is skipped, so its fields are
    // not checked.
    static void readSamples(const Records& shdr, SoundFont& font) {
        const std::uint32_t frames = font.sampleData.length / 2;
        for (std::size_t i = 0; i + 1 < shdr.count(); ++i) {
            FontSample s;
            s.name = nameField(shdr.record(i));
            s.start = shdr.dword(i, 20);
            s.end = shdr.dword(i, 24);
            s.startLoop = shdr.dword(i, 28);
            s.endLoop = shdr.dword(i, 32);
            s.sampleRate = shdr.dword(i, 36);
            s.originalPitch = shdr.record(i)[40];
            s.pitchCorrection = static_cast<std::int8_t>(shdr.record(i)[41]);
            s.sampleLink = shdr.word(i, 42);
            s.sampleType = shdr.word(i, 44);
            // The positions of a ROM sample do not refer to this file's smpl data, so they are
            // kept unchecked.
            if (!s.inRom()) {
                // readSampleFrames subtracts start from end as unsigned numbers and relies on this
                // check; equal values make an empty sample.
                if (s.end < s.start) {
                    failUnsupportedInput(shdr.name(i) + ": the sample ends at frame " + std::to_string(s.end) +
                                         ", before its start at frame " + std::to_string(s.start));
                }
                // `end` is one past the last frame, so it may equal the frame count: with 1000
                // frames, 1000 passes and 1001 fails.
                if (s.end > frames) {
                    failUnsupportedInput(shdr.name(i) + ": the sample runs from frame " + std::to_string(s.start) +
                                         " to " + std::to_string(s.end) + ", past the " + std::to_string(frames) +
                                         " frames of the smpl chunk");
                }
            }
            font.samples.push_back(std::move(s));
        }
    }

    // Not owned: the caller's file must outlive the reader.
    ByteFile& file_;
    std::uint64_t fileSize_;
};

}  // namespace

// The reader is gone after this call. The font holds only positions in the file, so the caller
// must keep the file for readSampleFrames.
SoundFont readSoundFont(ByteFile& file) { return FontReader(file).read(); }

FontFrames readSampleFrames(ByteFile& file, const SoundFont& font, std::size_t sample) {
    // An index past the list throws std::out_of_range from at(), not a Stop.
    const FontSample& s = font.samples.at(sample);
    if (s.inRom()) {
        failUnsupportedInput("sample " + std::to_string(sample) + " lies in a ROM: its data is not in the file");
    }
    const std::size_t count = s.end - s.start;
    FontFrames out;
    // An empty sample touches the file not at all and leaves both vectors empty, even in a font
    // with 24-bit data.
    if (count == 0) return out;
    std::vector<std::uint8_t> bytes(2 * count);
    // Positions are in frames of two bytes: with the data at byte 2000, a sample starting at frame
    // 100 is read from byte 2200.
    file.seek(static_cast<std::int64_t>(font.sampleData.offset + 2 * std::uint64_t{s.start}));
    file.readAll(bytes.data(), bytes.size());
    out.frames.resize(count);
    for (std::size_t i = 0; i < count; ++i) out.frames[i] = loadLittleEndian<std::int16_t>(bytes.data() + 2 * i);
    // The low bytes lie in a chunk of their own, one for each frame, so here the start is added
    // without doubling. lowBytes[i] belongs to frames[i], and the two vectors have equal length.
    if (font.sampleLowBytes) {
        out.lowBytes.resize(count);
        file.seek(static_cast<std::int64_t>(font.sampleLowBytes->offset + s.start));
        file.readAll(out.lowBytes.data(), count);
    }
    return out;
}

}  // namespace fenwaro
