// The SoundFont reader on fonts the tests write byte by byte
// (support/soundfont_writer): every record read back as written, the
// layout's checks each giving its one line, and one sample's frames read
// through the file-system seam, with each of its calls failing in turn.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "host/byte_file.h"
#include "host/stop.h"
#include "host_doubles/faulty_file_system.h"
#include "host_doubles/memory_file_system.h"
#include "soundfont/soundfont_file.h"
#include "soundfont_writer.h"
#include "test_support.h"

namespace fenwaro {

// Zones and spans in a failure's words.
void PrintTo(const FontZone& zone, std::ostream* out) {
    *out << (zone.global ? "global " : "") << "zone, generators";
    for (const FontGenerator& g : zone.generators) *out << " " << g.oper << "=" << g.amount;
    *out << "; modulators";
    for (const FontModulator& m : zone.modulators)
        *out << " " << m.source << ">" << m.destination << " " << m.amount << " " << m.amountSource << " "
             << m.transform;
    *out << "; link " << (zone.link ? std::to_string(*zone.link) : "none");
}

void PrintTo(const FontSpan& span, std::ostream* out) { *out << span.length << " bytes at byte " << span.offset; }

}  // namespace fenwaro

using namespace fenwaro;
using namespace testing_support;

namespace {

// Nothing may take a name from the font as a path without looking at it first.
static_assert(!std::is_convertible_v<FontText, std::string>);

SoundFont readFont(FileSystem& files) {
    ByteFile file = ByteFile::openForReading(files, "font.sf2", "font.sf2");
    return readSoundFont(file);
}

SoundFont readBytes(const Bytes& bytes) {
    MemoryFileSystem files;
    files.addFile("font.sf2", bytes);
    return readFont(files);
}

// The exit code and the line a font stops with, or "read" when it reads.
std::string outcomeOf(const Bytes& bytes) {
    try {
        (void)readBytes(bytes);
        return "read";
    } catch (const Stop& stop) {
        return std::to_string(stop.exitCode()) + " " + stop.message();
    }
}

// A melodic preset with a global zone and a zone that names no instrument, a
// kit, a preset without zones; an instrument with a global zone and one
// without; a mono sample, a stereo pair and a ROM sample. The smpl data
// starts at byte 88: the RIFF header (12 bytes), the INFO list at 12 (its
// header 12, ifil 8 + 4, isng 8 + 8, INAM "Tiny GM" 8 + 8) ends at 68, the
// sdta list's header takes 12 more and the smpl chunk's 8.
SfFont tinyFont() {
    SfFont f;
    f.name = "Tiny GM";
    for (int i = 0; i < 30; ++i) f.frames.push_back(static_cast<std::int16_t>(i * 1000 - 15000));
    f.samples = {
        {"Sine", 0, 8, 2, 6, 22050, 69, -12, 0, 1},
        {"Piano R", 10, 18, 11, 17, 44100, 60, 5, 2, 2},
        {"Piano L", 20, 28, 21, 27, 44100, 60, 5, 1, 4},
        {"ROM tone", 1000, 5000, 1200, 4800, 32000, 72, 0, 0, 0x8001},
    };
    f.instruments = {
        {"Sine inst",
         {{{{48, 100}, {38, 0xFC18}}, {{0x0502, 48, 960, 0, 0}}},
          {{{43, 0x3F00}, {53, 0}}, {}},
          {{{43, 0x7F40}, {44, 0x6401}, {58, 60}, {53, 3}}, {}}}},
        {"Stereo piano", {{{{17, 0xFE0C}, {53, 1}}, {}}, {{{17, 0x01F4}, {53, 2}}, {}}}},
    };
    f.presets = {
        {"Lead", 80, 0, 1, 2, 3,
         {{{{51, 0xFFF4}}, {{0x00DB, 6, 50, 0x0081, 2}}}, {{{43, 0x7F00}, {41, 0}}, {}}, {{{43, 0x4030}}, {}}}},
        {"Kit", 0, 128, 0, 0, 0, {{{{41, 1}}, {}}}},
        {"Empty", 1, 0, 0, 0, 0, {}},
    };
    return f;
}

// The same at version 2.04 with 24-bit data: a low byte for each frame,
// frame i's being 3 i, in an sm24 chunk whose data starts at byte 156 (the
// smpl data's 60 bytes from 88, then the sm24 header).
SfFont tinyFont24() {
    SfFont f = tinyFont();
    f.versionMinor = 4;
    f.lowBytes.emplace();
    for (int i = 0; i < 30; ++i) f.lowBytes->push_back(static_cast<std::uint8_t>(3 * i));
    return f;
}

TEST(SoundFontFile, EveryRecordReadsBackAsWritten) {
    const SoundFont font = readBytes(soundFontBytes(tinyFont()));
    EXPECT_EQ(font.versionMajor, 2);
    EXPECT_EQ(font.versionMinor, 1);
    EXPECT_EQ(font.name.bytes(), "Tiny GM");
    EXPECT_EQ(font.soundEngine.bytes(), "EMU8000");
    EXPECT_EQ(font.sampleData, (FontSpan{88, 60}));
    EXPECT_FALSE(font.sampleLowBytes);

    ASSERT_EQ(font.presets.size(), 3u);
    const FontPreset& lead = font.presets[0];
    EXPECT_EQ(lead.name.bytes(), "Lead");
    EXPECT_EQ(lead.preset, 80);
    EXPECT_EQ(lead.bank, 0);
    EXPECT_EQ(lead.library, 1u);
    EXPECT_EQ(lead.genre, 2u);
    EXPECT_EQ(lead.morphology, 3u);
    ASSERT_EQ(lead.zones.size(), 3u);
    EXPECT_EQ(lead.zones[0], (FontZone{{{51, 0xFFF4}}, {{0x00DB, 6, 50, 0x0081, 2}}, true, std::nullopt}));
    EXPECT_EQ(lead.zones[0].generators[0].signedAmount(), -12);
    EXPECT_EQ(lead.zones[1], (FontZone{{{43, 0x7F00}, {41, 0}}, {}, false, 0}));
    EXPECT_EQ(lead.zones[1].generators[0].lo(), 0);
    EXPECT_EQ(lead.zones[1].generators[0].hi(), 127);
    // A later zone without an instrument is no global zone, and sounds nothing.
    EXPECT_EQ(lead.zones[2], (FontZone{{{43, 0x4030}}, {}, false, std::nullopt}));
    EXPECT_EQ(lead.zones[2].generators[0].lo(), 48);
    EXPECT_EQ(lead.zones[2].generators[0].hi(), 64);
    const FontPreset& kit = font.presets[1];
    EXPECT_EQ(kit.name.bytes(), "Kit");
    EXPECT_EQ(kit.preset, 0);
    EXPECT_EQ(kit.bank, 128);
    // Its first zone names an instrument: no global zone.
    ASSERT_EQ(kit.zones.size(), 1u);
    EXPECT_EQ(kit.zones[0], (FontZone{{{41, 1}}, {}, false, 1}));
    EXPECT_EQ(font.presets[2].name.bytes(), "Empty");
    EXPECT_EQ(font.presets[2].preset, 1);
    EXPECT_TRUE(font.presets[2].zones.empty());

    ASSERT_EQ(font.instruments.size(), 2u);
    const FontInstrument& sine = font.instruments[0];
    EXPECT_EQ(sine.name.bytes(), "Sine inst");
    ASSERT_EQ(sine.zones.size(), 3u);
    EXPECT_EQ(sine.zones[0], (FontZone{{{48, 100}, {38, 0xFC18}}, {{0x0502, 48, 960, 0, 0}}, true, std::nullopt}));
    EXPECT_EQ(sine.zones[0].generators[1].signedAmount(), -1000);
    EXPECT_EQ(sine.zones[1], (FontZone{{{43, 0x3F00}, {53, 0}}, {}, false, 0}));
    EXPECT_EQ(sine.zones[2], (FontZone{{{43, 0x7F40}, {44, 0x6401}, {58, 60}, {53, 3}}, {}, false, 3}));
    EXPECT_EQ(sine.zones[2].generators[1].lo(), 1);
    EXPECT_EQ(sine.zones[2].generators[1].hi(), 100);
    const FontInstrument& stereo = font.instruments[1];
    EXPECT_EQ(stereo.name.bytes(), "Stereo piano");
    ASSERT_EQ(stereo.zones.size(), 2u);
    EXPECT_EQ(stereo.zones[0], (FontZone{{{17, 0xFE0C}, {53, 1}}, {}, false, 1}));
    EXPECT_EQ(stereo.zones[0].generators[0].signedAmount(), -500);
    EXPECT_EQ(stereo.zones[1], (FontZone{{{17, 0x01F4}, {53, 2}}, {}, false, 2}));

    ASSERT_EQ(font.samples.size(), 4u);
    struct Expected {
        const char* name;
        std::uint32_t start, end, startLoop, endLoop, rate;
        int pitch, correction, link, type;
        bool rom;
    };
    const Expected samples[] = {
        {"Sine", 0, 8, 2, 6, 22050, 69, -12, 0, 1, false},
        {"Piano R", 10, 18, 11, 17, 44100, 60, 5, 2, 2, false},
        {"Piano L", 20, 28, 21, 27, 44100, 60, 5, 1, 4, false},
        {"ROM tone", 1000, 5000, 1200, 4800, 32000, 72, 0, 0, 0x8001, true},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        const FontSample& s = font.samples[i];
        EXPECT_EQ(s.name.bytes(), samples[i].name);
        EXPECT_EQ(s.start, samples[i].start);
        EXPECT_EQ(s.end, samples[i].end);
        EXPECT_EQ(s.startLoop, samples[i].startLoop);
        EXPECT_EQ(s.endLoop, samples[i].endLoop);
        EXPECT_EQ(s.sampleRate, samples[i].rate);
        EXPECT_EQ(s.originalPitch, samples[i].pitch);
        EXPECT_EQ(s.pitchCorrection, samples[i].correction);
        EXPECT_EQ(s.sampleLink, samples[i].link);
        EXPECT_EQ(s.sampleType, samples[i].type);
        EXPECT_EQ(s.inRom(), samples[i].rom);
    }
}

// Names are bytes up to the first NUL of their 20; all 20 when there is none.
// Whatever they hold is kept as it is: they are only ever stored.
TEST(SoundFontFile, NamesAreTheBytesBeforeTheirFirstNul) {
    SfFont f;
    f.frames.assign(4, 0);
    f.samples = {{std::string("a\0bc", 4), 0, 4, 0, 4, 22050, 60, 0, 0, 1}};
    f.instruments = {{"../../etc/passwd\x01\xFF", {{{{53, 0}}, {}}}}};
    f.presets = {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, 0, 0, 0, 0, {{{{41, 0}}, {}}}}};
    const SoundFont font = readBytes(soundFontBytes(f));
    EXPECT_EQ(font.presets.at(0).name.bytes(), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(font.instruments.at(0).name.bytes(), "../../etc/passwd\x01\xFF");
    EXPECT_EQ(font.samples.at(0).name.bytes(), "a");
}

// The low bytes of 24-bit data count from version 2.04, and only as one byte a frame.
TEST(SoundFontFile, LowBytesOfTwentyFourBitData) {
    struct Case {
        const char* name;
        std::uint16_t minor;
        std::size_t lowBytes;
        std::optional<FontSpan> expected;
    };
    const Case cases[] = {
        {"version 2.04, a byte a frame", 4, 30, FontSpan{156, 30}},
        {"version 2.01", 1, 30, std::nullopt},
        {"version 2.04, a byte short", 4, 29, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SfFont f = tinyFont24();
        f.versionMinor = c.minor;
        f.lowBytes->resize(c.lowBytes);
        EXPECT_EQ(readBytes(soundFontBytes(f)).sampleLowBytes, c.expected);
    }
}

// Frames 10 to 17 of the data: 1000 i - 15000, and with 24-bit data low bytes 3 i.
TEST(SoundFontFile, OneSamplesFramesThroughTheFileSystem) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "24-bit" : "16-bit");
        MemoryFileSystem files;
        files.addFile("font.sf2", soundFontBytes(wide ? tinyFont24() : tinyFont()));
        ByteFile file = ByteFile::openForReading(files, "font.sf2", "font.sf2");
        const SoundFont font = readSoundFont(file);
        const FontFrames piano = readSampleFrames(file, font, 1);
        EXPECT_EQ(piano.frames, (std::vector<std::int16_t>{-5000, -4000, -3000, -2000, -1000, 0, 1000, 2000}));
        EXPECT_EQ(piano.lowBytes,
                  wide ? (std::vector<std::uint8_t>{30, 33, 36, 39, 42, 45, 48, 51}) : std::vector<std::uint8_t>{});
        try {
            (void)readSampleFrames(file, font, 3);
            ADD_FAILURE() << "a ROM sample read";
        } catch (const Stop& stop) {
            EXPECT_EQ(std::to_string(stop.exitCode()) + " " + stop.message(),
                      "2 sample 3 lies in a ROM: its data is not in the file");
        }
    }
}

// Reading the font and one sample's frames with each call of a clean run
// failing in turn: the ByteFile's one line for the failed operation, and
// no handle left open.
TEST(SoundFontFile, EachFailedCallIsTheFailedOperation) {
    MemoryFileSystem memory;
    memory.addFile("font.sf2", soundFontBytes(tinyFont24()));
    auto run = [&](FaultyFileSystem& files) {
        ByteFile file = ByteFile::openForReading(files, "font.sf2", "font.sf2");
        const SoundFont font = readSoundFont(file);
        const FontFrames frames = readSampleFrames(file, font, 2);
        file.close();
        return frames;
    };
    FaultyFileSystem clean(memory);
    ASSERT_EQ(run(clean).frames.size(), 8u);
    ASSERT_GT(clean.calls(), 10u);
    for (std::size_t call = 1; call <= clean.calls(); ++call) {
        SCOPED_TRACE("call " + std::to_string(call) + ", " + nameOf(clean.kindOf(call)));
        FaultyFileSystem files(memory);
        files.failCall(call, EIO);
        try {
            (void)run(files);
            ADD_FAILURE() << "no failure";
        } catch (const Stop& stop) {
            EXPECT_EQ(std::to_string(stop.exitCode()) + " " + stop.message(),
                      "1 ERROR: " + operationOf(clean.kindOf(call)) + " failed: font.sf2: Input/output error");
        }
        EXPECT_EQ(files.openHandles(), 0u);
        EXPECT_EQ(memory.openHandles(), 0u);
    }
}

// One preset of one zone, one instrument of one zone, one sample of the 8
// frames. Laid out by hand: RIFF header 0-12; INFO list 12-64 (ifil at 24,
// isng at 36, INAM "Bad" at 52); sdta list 64-100 with smpl at 76, its
// data at 84; pdta list 100-452 with phdr at 112 (records at 120 and 158),
// pbag at 196 (records at 204 and 208), pmod at 212, pgen at 230 (records at
// 238 and 242), inst at 246 (records at 254 and 276), ibag at 298 (records
// at 306 and 310), imod at 314, igen at 332 (records at 340, 344 and 348),
// shdr at 352 (records at 360 and 406). The RIFF chunk says 444 bytes.
SfFont smallFont() {
    SfFont f;
    f.name = "Bad";
    f.frames.assign(8, 0);
    f.samples = {{"s", 0, 8, 0, 8, 22050, 60, 0, 0, 1}};
    f.instruments = {{"i", {{{{43, 0x7F00}, {53, 0}}, {}}}}};
    f.presets = {{"p", 0, 0, 0, 0, 0, {{{{41, 0}}, {}}}}};
    return f;
}

Bytes small() { return soundFontBytes(smallFont()); }

Bytes with16(Bytes b, std::size_t at, std::uint16_t value) {
    b.at(at) = static_cast<std::uint8_t>(value);
    b.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
    return b;
}

Bytes with32(Bytes b, std::size_t at, std::uint32_t value) {
    return with16(with16(std::move(b), at, static_cast<std::uint16_t>(value)), at + 2,
                  static_cast<std::uint16_t>(value >> 16));
}

Bytes withParts(const std::function<void(SfParts&)>& change) {
    SfParts parts = partsOf(smallFont());
    change(parts);
    return assemble(parts);
}

void removeChunk(std::vector<SfChunk>& list, const std::string& tag) {
    std::erase_if(list, [&](const SfChunk& c) { return c.tag == tag; });
}

TEST(SoundFontFile, TheSmallFontIsLaidOutAsWorkedOut) {
    const Bytes b = small();
    ASSERT_EQ(b.size(), 452u);
    EXPECT_EQ(le32(b, 4), 444u);
    const std::pair<std::size_t, const char*> tags[] = {
        {12, "LIST"},  {24, "ifil"},  {36, "isng"},  {52, "INAM"},  {64, "LIST"},  {76, "smpl"},  {100, "LIST"},
        {112, "phdr"}, {196, "pbag"}, {212, "pmod"}, {230, "pgen"}, {246, "inst"}, {298, "ibag"}, {314, "imod"},
        {332, "igen"}, {352, "shdr"}, {158, "EOP"},  {276, "EOI"},  {406, "EOS"}};
    for (const auto& [offset, tag] : tags) {
        EXPECT_EQ(std::string(b.begin() + static_cast<std::ptrdiff_t>(offset),
                              b.begin() + static_cast<std::ptrdiff_t>(offset + std::string(tag).size())),
                  tag)
            << "at byte " << offset;
    }
    EXPECT_EQ(outcomeOf(b), "read");
}

TEST(SoundFontFile, BadFontsStopWithOneLine) {
    struct Case {
        const char* name;
        std::function<Bytes()> bytes;
        std::string outcome;
    };
    const Case cases[] = {
        {"empty", [] { return Bytes{}; }, "2 not a SoundFont (no RIFF sfbk header at byte 0)"},
        {"a module", [] { return Bytes{'E', 'x', 't', 'e', 'n', 'd', 'e', 'd'}; },
         "2 not a SoundFont (no RIFF sfbk header at byte 0)"},
        {"cut in the RIFF header", [] { return Bytes{'R', 'I', 'F', 'F', 1, 0, 0, 0, 's'}; },
         "2 the file is cut short inside the RIFF header at byte 9"},
        {"a WAVE file", [] { return with32(small(), 8, 0x45564157); },
         "2 not a SoundFont: a RIFF file of form 'WAVE' at byte 8 (sfbk expected)"},
        {"cut short",
         [] {
             Bytes b = small();
             b.resize(300);
             return b;
         },
         "2 the file is cut short at byte 300: its RIFF chunk at byte 0 says 444 bytes"},
        {"smpl past its list", [] { return with32(small(), 80, 100); },
         "2 the smpl chunk at byte 76 says 100 bytes, running past byte 100, where the sdta list at byte 64 ends"},
        {"a list past the RIFF chunk", [] { return with32(small(), 104, 345); },
         "2 the LIST chunk at byte 100 says 345 bytes, running past byte 452, where the RIFF chunk at byte 0 ends"},
        {"a chunk header cut by its list's end",
         [] {
             Bytes b = with32(with32(small(), 4, 448), 104, 348);
             b.insert(b.end(), {'x', 'x', 'x', 'x'});
             return b;
         },
         "2 a chunk header at byte 452 runs past byte 456, where the pdta list at byte 100 ends"},
        {"no ifil", [] { return withParts([](SfParts& p) { removeChunk(p.info, "ifil"); }); },
         "2 the INFO list at byte 12 has no ifil chunk (the font's version)"},
        {"ifil of 2 bytes", [] { return withParts([](SfParts& p) { chunkIn(p.info, "ifil").data.resize(2); }); },
         "2 the ifil chunk at byte 24 is 2 bytes long (4 expected)"},
        {"version 3", [] { return with16(small(), 32, 3); },
         "2 SoundFont version 3.1 at byte 32 is not supported (version 2 expected)"},
        {"no pdta list",
         [] {
             // The pdta list, its type changed: a list of unknown type, passed over.
             return with32(small(), 108, 0x78787878);
         },
         "2 the font has no pdta list (its presets, instruments and samples)"},
        {"no imod chunk", [] { return withParts([](SfParts& p) { removeChunk(p.pdta, "imod"); }); },
         "2 the pdta list at byte 100 has no imod chunk"},
        {"pgen of 7 bytes", [] { return withParts([](SfParts& p) { chunkIn(p.pdta, "pgen").data.resize(7); }); },
         "2 the pgen chunk at byte 230 is 7 bytes long, not a whole number of its 4-byte records"},
        {"shdr of 45 bytes", [] { return withParts([](SfParts& p) { chunkIn(p.pdta, "shdr").data.resize(45); }); },
         "2 the shdr chunk at byte 352 is 45 bytes long, not a whole number of its 46-byte records"},
        {"inst empty", [] { return withParts([](SfParts& p) { chunkIn(p.pdta, "inst").data.clear(); }); },
         "2 the inst chunk at byte 246 holds no records: its closing record is missing"},
        {"pgen without its closing record",
         [] { return withParts([](SfParts& p) { chunkIn(p.pdta, "pgen").data.resize(4); }); },
         "2 pbag record 1 at byte 208 ends the list at pgen record 1, past the 1 record of the pgen chunk at byte 230 "
         "(its closing record is missing)"},
        {"ibag without its closing record",
         [] { return withParts([](SfParts& p) { chunkIn(p.pdta, "ibag").data.resize(4); }); },
         "2 inst record 1 at byte 276 ends the list at ibag record 1, past the 1 record of the ibag chunk at byte 298 "
         "(its closing record is missing)"},
        {"preset bags out of order", [] { return with16(small(), 144, 2); },
         "2 phdr record 1 at byte 158 starts at pbag record 1, before phdr record 0 does (at 2)"},
        {"instrument generators out of order", [] { return with16(small(), 306, 3); },
         "2 ibag record 1 at byte 310 starts at igen record 2, before ibag record 0 does (at 3)"},
        {"preset bags past pbag", [] { return with16(small(), 182, 5); },
         "2 phdr record 1 at byte 158 ends the list at pbag record 5, "
         "past the 2 records of the pbag chunk at byte 196"},
        {"preset modulators past pmod", [] { return with16(small(), 210, 4); },
         "2 pbag record 1 at byte 208 ends the list at pmod record 4, past the 1 record of the pmod chunk at byte 212"},
        {"a missing instrument", [] { return with16(small(), 240, 3); },
         "2 pgen record 0 at byte 238 (pbag record 0) names instrument 3, but the font has 1 instrument"},
        {"a missing sample", [] { return with16(small(), 346, 1); },
         "2 igen record 1 at byte 344 (ibag record 0) names sample 1, but the font has 1 sample"},
        {"shdr without its closing record",
         [] { return withParts([](SfParts& p) { chunkIn(p.pdta, "shdr").data.resize(46); }); },
         "2 igen record 1 at byte 344 (ibag record 0) names sample 0, but the font has 0 samples"},
        {"a sample past smpl", [] { return with32(small(), 384, 9); },
         "2 shdr record 0 at byte 360: the sample runs from frame 0 to 9, past the 8 frames of the smpl chunk"},
        {"a sample that ends before it starts", [] { return with32(small(), 380, 9); },
         "2 shdr record 0 at byte 360: the sample ends at frame 8, before its start at frame 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomeOf(c.bytes()), c.outcome);
    }
}

// The fuzz target's seeds are the fonts above.
TEST(SoundFontFile, FuzzSeeds) {
    const std::string seeds = std::string(FENWARO_SOURCE_DIR) + "/fuzz/corpus/soundfont/";
    EXPECT_EQ(readFile(seeds + "tiny_gm.sf2"), soundFontBytes(tinyFont()));
    EXPECT_EQ(readFile(seeds + "tiny_gm_24bit.sf2"), soundFontBytes(tinyFont24()));
}

}  // namespace
