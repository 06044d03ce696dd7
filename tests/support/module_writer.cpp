/*
 * Builds tracker modules in memory by appending fields in file order to a byte vector, so the
 * sequence of calls is itself the layout. Where a format points ahead, the writer first appends a
 * zero placeholder, then overwrites it once the vector's size gives the target's position. Those
 * positions count from the start of the vector, so each module begins in an empty one. The two IT
 * writers share a header and a sample-header helper and differ in how they fill the pointer table
 * that follows.
 */
#include "module_writer.h"

#include <algorithm>
#include <stdexcept>

#include "format/field_codec.h"

namespace testing_support {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends exactly width bytes: a longer string is cut without a terminator, a shorter one is
// filled with pad. The fields behind it thus keep their offsets whatever the name.
void text(Bytes& out, const std::string& s, std::size_t width, std::uint8_t pad = 0) {
    for (std::size_t i = 0; i < width; ++i) out.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : pad);
}
void u8(Bytes& out, unsigned v) { out.push_back(static_cast<std::uint8_t>(v)); }
// Low byte first. Only the low 16 bits are kept, so a larger value loses its upper part without an
// error.
void u16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void u32(Bytes& out, std::uint32_t v) {
    u16(out, v & 0xFFFF);
    u16(out, v >> 16);
}
// High byte first, as MOD stores its 16-bit words: 256 becomes 01 00.
void be16(Bytes& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}
template <class Record>
void record(Bytes& out, const Record& r) {
    const auto bytes = fenwaro::encodeRecord(r);
    out.insert(out.end(), bytes.begin(), bytes.end());
}
// Overwrites two bytes that were appended earlier; at + 1 must already lie inside the vector, as
// the indexing is not checked.
void setU16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// ModPlug's 4-bit packing of delta-coded 8-bit data: the table of the
// deltas, then one index a half byte, low half first.
void adpcm(Bytes& out, const Bytes& deltas) {
    // The table lists deltas in order of first appearance. Deltas 5, 250, 5 give the table 5, 250
    // and the indices 0, 1, 0, which pack into the bytes 0x10 and 0x00 after the 16 table bytes.
    Bytes table;
    Bytes indices;
    for (std::uint8_t d : deltas) {
        auto found = std::find(table.begin(), table.end(), d);
        if (found == table.end()) {
            if (table.size() == 16) throw std::logic_error("an ADPCM sample takes at most 16 different deltas");
            table.push_back(d);
            // push_back may move the table's storage and leave the old iterator dangling, so it is
            // taken anew.
            found = table.end() - 1;
        }
        indices.push_back(static_cast<std::uint8_t>(found - table.begin()));
    }
    // Padding waits until all deltas are seen: earlier, the zeros would count toward the limit of
    // 16 and be found as entries. An odd last index leaves its high half byte 0.
    table.resize(16, 0);
    out.insert(out.end(), table.begin(), table.end());
    for (std::size_t i = 0; i < indices.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(indices[i] | (i + 1 < indices.size() ? indices[i + 1] << 4 : 0)));
}

}  // namespace

// Lays out the header, one pattern and then each instrument in turn. Nothing points ahead in XM; a
// reader steps from block to block by the stored sizes, so a wrong size shifts everything after
// it.
Bytes xmBytes(const XmModule& module) {
    Bytes out;
    text(out, "Extended Module: ", 17);
    text(out, module.title, 20);
    u8(out, 0x1A);
    text(out, "FastTracker v2.00", 20, ' ');
    u16(out, module.version);
    // The header size counts from this field itself: 4 bytes here, eight 16-bit fields and the
    // 256-byte order table make 276.
    u32(out, 276);
    u16(out, 1);  // song length
    u16(out, 0);
    u16(out, 2);  // channels
    u16(out, 1);  // patterns
    u16(out, static_cast<unsigned>(module.instruments.size()));
    u16(out, 1);  // linear frequencies
    u16(out, 6);
    u16(out, 125);
    out.insert(out.end(), 256, 0);
    // One empty pattern of 64 rows, as the tracker stores it: no packed data.
    u32(out, 9);
    // The pattern header's length of 9 includes its own four bytes: 4 + 1 + 2 + 2.
    u8(out, 0);
    u16(out, 64);
    u16(out, 0);
    for (const xibuild::Instrument& instrument : module.instruments) {
        const fenwaro::XiInstrumentFile xi = xibuild::xiFileOf(instrument);
        // A sampleCount that is set wins over the real number of samples, so a module can state a
        // count that differs from the records written below. A count of 0 skips the samples
        // altogether.
        const auto count = xi.sampleCount.value_or(static_cast<std::uint16_t>(xi.samples.size()));
        // Without samples the block ends after the count: 4 + 22 + 1 + 2 = 29. With samples, 263
        // adds the 4-byte sample header size, the encoded header and 22 zeros, which leaves 208
        // bytes for xi.header.
        u32(out, count > 0 ? 263 : 29);
        text(out, instrument.name, 22);
        u8(out, 0);
        u16(out, count);
        if (count == 0) continue;
        // The size of one sample header, so the header and trailer records together have to encode
        // to 40 bytes.
        u32(out, 40);
        record(out, xi.header);
        out.insert(out.end(), 22, 0);
        for (const fenwaro::XiSample& s : xi.samples) {
            record(out, s.header);
            record(out, s.trailer);
        }
        // A second pass, because XM puts all sample headers of an instrument before the first
        // sample's data.
        for (const fenwaro::XiSample& s : xi.samples) {
            if (s.trailer.reserved == 0xAD)
                adpcm(out, s.data);
            else
                out.insert(out.end(), s.data.begin(), s.data.end());
        }
    }
    return out;
}

// Pointers here count 16-byte paragraphs, hence the padding before each block. The instrument
// lands at 112 and is stored as 7, the pattern at 192 as 12, and the data at 272 as 17. A block
// that started off a 16-byte boundary could not be addressed.
Bytes s3mBytes(const std::string& title, const PlainSample& s) {
    // Header (96 bytes), one order, one instrument pointer, one pattern pointer.
    Bytes out;
    text(out, title, 28);
    u8(out, 0x1A);
    u8(out, 16);  // type
    u16(out, 0);
    u16(out, 2);  // orders
    u16(out, 1);  // instruments
    u16(out, 1);  // patterns
    u16(out, 0);  // flags
    u16(out, 0x1320);
    u16(out, 2);  // unsigned samples
    text(out, "SCRM", 4);
    u8(out, 64);
    u8(out, 6);
    u8(out, 125);
    u8(out, 0xB0);
    u8(out, 0);
    u8(out, 0);
    out.insert(out.end(), 8, 0);
    u16(out, 0);
    // Four channels are in use; 255 marks the other 28 as unused.
    for (int c = 0; c < 32; ++c) u8(out, c < 4 ? static_cast<unsigned>(c) : 255);
    // The order list: pattern 0, then 255 for the end.
    u8(out, 0);
    u8(out, 255);
    const std::size_t pointers = out.size();
    u16(out, 0);  // instrument parapointer, set below
    u16(out, 0);  // pattern parapointer
    while (out.size() % 16) out.push_back(0);
    const std::size_t instrument = out.size();
    setU16(out, pointers, static_cast<unsigned>(instrument / 16));
    u8(out, 1);  // sampled instrument
    text(out, "", 12);
    const std::size_t dataPointerAt = out.size();
    u8(out, 0);
    u16(out, 0);
    u32(out, static_cast<std::uint32_t>(s.values.size()));
    u32(out, s.loopStart);
    u32(out, s.loopEnd);
    u8(out, s.volume);
    u8(out, 0);
    u8(out, 0);                          // not packed
    u8(out, s.loopEnd > 0 ? 1 : 0);  // loop
    u32(out, s.c5Speed);
    out.insert(out.end(), 12, 0);
    text(out, s.name, 28);
    text(out, "SCRS", 4);
    while (out.size() % 16) out.push_back(0);
    // One empty pattern: its packed length and 64 row ends.
    const std::size_t pattern = out.size();
    setU16(out, pointers + 2, static_cast<unsigned>(pattern / 16));
    u16(out, 2 + 64);
    out.insert(out.end(), 64, 0);
    while (out.size() % 16) out.push_back(0);
    const std::size_t data = out.size();
    // The 24-bit paragraph number is split unusually: its top byte comes first, then the low 16
    // bits in little-endian order. For data at 272 the three bytes are 0, 17, 0.
    out[dataPointerAt] = static_cast<std::uint8_t>((data >> 20) & 0xFF);
    setU16(out, dataPointerAt + 1, static_cast<unsigned>((data >> 4) & 0xFFFF));
    // Shifts signed values to the unsigned form that the header announces: -128 becomes 0, 0
    // becomes 128 and 127 becomes 255.
    for (std::int8_t v : s.values) out.push_back(static_cast<std::uint8_t>(v + 128));
    return out;
}

namespace {

// An IT module's header up to its order list (pattern 0, then the end), marked
// as made by version 2.14 for players of 2.00 and later.
Bytes itHeader(const std::string& title, unsigned instruments, unsigned samples, unsigned flags) {
    // The fixed part takes 192 bytes and the two orders bring it to 194, where callers must go on
    // at once with the pointer table: instruments, then samples, then patterns.
    Bytes out;
    text(out, "IMPM", 4);
    text(out, title, 26);
    u16(out, 0x1004);
    u16(out, 2);  // orders
    u16(out, instruments);
    u16(out, samples);
    u16(out, 1);  // patterns
    u16(out, 0x0214);
    u16(out, 0x0200);
    u16(out, flags);
    u16(out, 0);
    u8(out, 128);
    u8(out, 48);
    u8(out, 6);
    u8(out, 125);
    u8(out, 128);
    u8(out, 0);
    u16(out, 0);
    u32(out, 0);
    u32(out, 0);
    for (int c = 0; c < 64; ++c) u8(out, 32);
    for (int c = 0; c < 64; ++c) u8(out, 64);
    u8(out, 0);
    u8(out, 255);
    return out;
}

// An IT sample header of 8-bit signed data, its data pointer left 0; where that pointer lies.
std::size_t itSampleHeader(Bytes& out, const PlainSample& s) {
    // Each header is 80 bytes with the data pointer at offset 72. The caller has to fill that
    // pointer in once it knows where the data starts.
    text(out, "IMPS", 4);
    text(out, "", 12);
    u8(out, 0);
    u8(out, 64);                                  // global volume
    u8(out, 0x01 | (s.loopEnd > 0 ? 0x10 : 0));  // sample present, loop
    u8(out, s.volume);
    text(out, s.name, 26);
    u8(out, 0x01);  // signed
    u8(out, 32);
    u32(out, static_cast<std::uint32_t>(s.values.size()));
    u32(out, s.loopStart);
    u32(out, s.loopEnd);
    u32(out, s.c5Speed);
    u32(out, 0);
    u32(out, 0);
    const std::size_t dataPointerAt = out.size();
    u32(out, 0);
    u32(out, 0);  // vibrato
    return dataPointerAt;
}

}  // namespace

// With one sample the positions are fixed: pointers at 194, sample header at 202, pattern at 282
// and data at 354 (0x162, stored as 62 01). All lie below 65536, so patching the low two bytes of
// each pointer is enough and the upper two stay 0.
Bytes itBytes(const std::string& title, const PlainSample& s) {
    Bytes out = itHeader(title, 0, 1, 0x0009);  // sample mode; stereo, linear slides
    const std::size_t pointers = out.size();
    u32(out, 0);  // sample
    u32(out, 0);  // pattern
    const std::size_t sample = out.size();
    out[pointers] = static_cast<std::uint8_t>(sample & 0xFF);
    out[pointers + 1] = static_cast<std::uint8_t>(sample >> 8);
    const std::size_t dataPointerAt = itSampleHeader(out, s);
    const std::size_t pattern = out.size();
    out[pointers + 4] = static_cast<std::uint8_t>(pattern & 0xFF);
    out[pointers + 5] = static_cast<std::uint8_t>(pattern >> 8);
    u16(out, 64);  // packed length: 64 row ends
    u16(out, 64);  // rows
    u32(out, 0);
    out.insert(out.end(), 64, 0);
    const std::size_t data = out.size();
    out[dataPointerAt] = static_cast<std::uint8_t>(data & 0xFF);
    out[dataPointerAt + 1] = static_cast<std::uint8_t>(data >> 8);
    for (std::int8_t v : s.values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Lengths and loop points are stored halved, as counts of two-byte words, so they should be even:
// 512 values with a loop from 64 to 512 give length 256, start 32 and loop length 224. Only the
// first of the 31 slots is filled; the others are still written, since the header has a fixed
// size.
Bytes modBytes(const std::string& title, const PlainSample& s, int finetune) {
    Bytes out;
    text(out, title, 20);
    for (int i = 0; i < 31; ++i) {
        const bool used = i == 0;
        text(out, used ? s.name : "", 22);
        be16(out, used ? static_cast<unsigned>(s.values.size() / 2) : 0);
        // Finetune is a signed half byte: -2 becomes 14.
        u8(out, used ? static_cast<unsigned>(finetune & 0x0F) : 0);
        u8(out, used ? s.volume : 0);
        be16(out, used ? s.loopStart / 2 : 0);
        // A loop length of one word stands for no loop, in unused slots too.
        be16(out, used && s.loopEnd > 0 ? (s.loopEnd - s.loopStart) / 2 : 1);
    }
    u8(out, 1);
    u8(out, 127);
    out.insert(out.end(), 128, 0);
    text(out, "M.K.", 4);
    // One empty pattern: 64 rows of 4 channels at 4 bytes a note.
    out.insert(out.end(), 64 * 4 * 4, 0);
    for (std::int8_t v : s.values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Differs from modBytes in having 15 slots and no tag, so its data starts at byte 1624 rather than
// 2108. Only the first 15 samples get a header while the last loop writes the data of all of them,
// so more than 15 must not be passed.
Bytes soundtrackerBytes(const std::string& title, const std::vector<PlainSample>& samples) {
    Bytes out;
    text(out, title, 20);
    for (std::size_t i = 0; i < 15; ++i) {
        const PlainSample* s = i < samples.size() ? &samples[i] : nullptr;
        text(out, s ? s->name : "", 22);
        be16(out, s ? static_cast<unsigned>(s->values.size() / 2) : 0);
        u8(out, 0);
        u8(out, s ? s->volume : 0);
        be16(out, 0);
        be16(out, 1);  // no loop
    }
    u8(out, 1);    // song length
    u8(out, 120);  // the tempo byte Soundtracker writes
    out.insert(out.end(), 128, 0);
    out.insert(out.end(), 64 * 4 * 4, 0);
    for (const PlainSample& s : samples)
        for (std::int8_t v : s.values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// Writes instruments, sample headers, the pattern and then the sample data, filling the pointer
// table on the way. With one instrument and two samples the table has four entries from 194 on,
// the instrument starts at 210, the sample headers at 764 and 844, and the pattern at 924.
Bytes itInstrumentBytes(const std::string& title, const std::vector<PlainSample>& samples,
                        const std::vector<ItInstrument>& instruments) {
    Bytes out = itHeader(title, static_cast<unsigned>(instruments.size()), static_cast<unsigned>(samples.size()),
                         0x000D);  // stereo, instruments, linear slides
    const std::size_t pointers = out.size();
    const std::size_t count = instruments.size() + samples.size() + 1;
    out.insert(out.end(), 4 * count, 0);
    // Stores the current end of the output as table entry index, so it must be called right before
    // the block it points to is appended.
    auto point = [&out, pointers](std::size_t index) {
        const auto at = static_cast<std::uint32_t>(out.size());
        for (std::size_t b = 0; b < 4; ++b) out[pointers + 4 * index + b] = static_cast<std::uint8_t>(at >> (8 * b));
    };
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        point(i);
        const std::size_t start = out.size();
        text(out, "IMPI", 4);
        text(out, "", 12);
        u8(out, 0);
        u8(out, 0);  // new-note action: cut
        u8(out, 0);
        u8(out, 0);
        u16(out, 0);   // fadeout
        u8(out, 0);    // pitch-pan separation
        u8(out, 60);   // its centre
        u8(out, 128);  // global volume
        u8(out, 0x80 | 32);  // default panning, not used
        u8(out, 0);
        u8(out, 0);
        u16(out, 0x0214);
        u8(out, 0);
        u8(out, 0);
        text(out, instruments[i].name, 26);
        u8(out, 0);
        u8(out, 0);
        u8(out, 0);
        u8(out, 0xFF);
        u16(out, 0xFFFF);
        // Each key gets a pair of note and sample number. The note equals the key, so the table
        // selects samples without transposing.
        for (unsigned key = 0; key < 120; ++key) {
            u8(out, key);
            u8(out, instruments[i].keySample[key]);
        }
        out.insert(out.end(), 3 * 82, 0);  // volume, panning and pitch envelopes, all off
        // Fills the instrument to its fixed 554 bytes, counted from its own start; the fields
        // above come to 550.
        out.resize(start + 554, 0);
    }
    // The data follows the pattern, so the place of each sample's pointer is remembered until
    // then.
    std::vector<std::size_t> dataPointers;
    for (std::size_t s = 0; s < samples.size(); ++s) {
        point(instruments.size() + s);
        dataPointers.push_back(itSampleHeader(out, samples[s]));
    }
    point(count - 1);
    u16(out, 64);  // packed length: 64 row ends
    u16(out, 64);  // rows
    u32(out, 0);
    out.insert(out.end(), 64, 0);
    for (std::size_t s = 0; s < samples.size(); ++s) {
        const auto at = static_cast<std::uint32_t>(out.size());
        // All four bytes are written, because the samples before this one can push its data beyond
        // 65535.
        for (std::size_t b = 0; b < 4; ++b) out[dataPointers[s] + b] = static_cast<std::uint8_t>(at >> (8 * b));
        for (std::int8_t v : samples[s].values) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

}  // namespace testing_support
