/*
 * Runs the dump program as a separate process on banks that the real converter wrote and that the
 * tests then damage byte by byte. The fixture converts two instruments, parses the result into a
 * chunk tree and keeps it; the tests copy the bank, change bytes at offsets taken from that tree,
 * write the copy into a directory of its own and compare exit code and output. Expected report
 * lines are computed from the same offsets, so they follow when the layout moves. A table of named
 * damage functions covers the faults and warnings, and a second fixture builds on the first to
 * test the repair of envelope counts in place. Exit code 5 stands for a damaged bank, 3 for wrong
 * usage and 1 for a failed file operation.
 */
#include <cstdlib>
#include <functional>
#include <set>

#include "cli_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Stores the low byte first: 0x01A4 becomes A4 01. It overwrites bytes that are there and does not
// grow the buffer, so both must lie inside it.
void put16(Bytes& b, std::size_t at, std::uint16_t value) {
    for (std::size_t i = 0; i < 2; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// Used mostly on a chunk's length field, which starts 4 bytes after the chunk's offset, behind the
// id.
void put32(Bytes& b, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// The length does not count the 8 bytes of id and length field: CPRT at 8 with length 5 has its
// content at 16 and ends at 21, where the next chunk starts.
std::size_t endOf(const Chunk& c) { return c.contentOffset() + c.length; }

std::string damage(std::size_t offset, const std::string& text) { return "DAMAGE @" + std::to_string(offset) + ": " + text; }
std::string warning(std::size_t offset, const std::string& text) { return "WARNING @" + std::to_string(offset) + ": " + text; }
// Gives the message without its "DAMAGE @" prefix, so callers wrap it in damage() with the chunk's
// own offset. The last argument is where reading ended, not where the chunk starts.
std::string interrupted(const std::string& id, const std::string& where, std::size_t at) {
    return id + " length 0: interrupted, a conversion stopped while it was open; read up to " + where + " @" +
           std::to_string(at);
}

// The DAMAGE and WARNING lines of a report, in their order.
std::vector<std::string> problemLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    // The prefix has to stand at the start of the line, so indented lines of the tree do not
    // count. getline drops the line feed, and the collected lines compare directly with the
    // expected ones.
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("DAMAGE @") || line.starts_with("WARNING @")) lines.push_back(line);
    return lines;
}

// The closing line that goes with these problem lines.
std::string summaryOf(const std::vector<std::string>& lines) {
    std::size_t faults = 0, warnings = 0;
    // The conditional picks the counter to raise. Whatever does not start with DAMAGE counts as a
    // warning, so the input should hold problem lines and nothing else.
    for (const std::string& line : lines) (line.starts_with("DAMAGE") ? faults : warnings) += 1;
    auto count = [](std::size_t n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); };
    std::string out = faults ? "checks: the bank is damaged, with " + count(faults, "fault") : "checks: the bank is consistent";
    // Warnings join with " and " when a fault count already follows "with"; on a consistent bank
    // they bring their own ", with".
    if (warnings) out += (faults ? " and " : ", with ") + count(warnings, "warning");
    return out;
}

// The bank as the converter wrote it, with its chunk tree from the test's own parser.
struct Layout {
    // The tree's offsets refer to these bytes. They also fit a copy as long as nothing before them
    // was inserted or erased; rows that do so correct the offsets themselves.
    Bytes bank;
    Bytes dat;
    std::vector<Chunk> tree;
    const Chunk& section() const { return tree.at(0); }
    const Chunk& cprt() const { return section().children.at(0); }
    const Chunk& data() const { return section().children.at(1); }
    // After CPRT and DATA the instruments follow as pairs of ENVP and PROG: instrument 1 has its
    // envelope at child 4 and its program at child 5. A wrong index throws, since at() checks it.
    const Chunk& envp(std::size_t i) const { return section().children.at(2 + 2 * i); }
    const Chunk& prog(std::size_t i) const { return section().children.at(3 + 2 * i); }
    const Chunk& ptch(std::size_t i) const { return prog(i).children.at(0); }
    const Chunk& layr(std::size_t i) const { return prog(i).children.at(1); }
    // Children 0 and 1 of a program are PTCH and LAYR, so wave 1 is child 3.
    const Chunk& wave(std::size_t i, std::size_t w) const { return prog(i).children.at(2 + w); }
    std::size_t size() const { return bank.size(); }

    // The bank followed by a second section as a second .dat file gives it:
    // its DATA chunk and its waves carry the section number 2.
    Bytes withSecondSection() const {
        Bytes second = bank;
        // The record code is stored low byte first and DATA starts with it, so 0701 becomes 0702.
        // Each wave has its reference to that code at byte 33 and must change with it, or it would
        // name a DATA chunk that its section lacks.
        second[data().contentOffset()] = 2;
        // A program's wave count is its number of children less PTCH and LAYR. The subtraction is
        // unsigned, so a program with fewer than two children would make the loop run far too
        // long.
        for (std::size_t p = 0; p < 2; ++p)
            for (std::size_t w = 0; w < prog(p).children.size() - 2; ++w) second[wave(p, w).contentOffset() + 33] = 2;
        Bytes both = bank;
        // Both halves have the same size, so a chunk of the second lies at its offset in the first
        // plus size(). The second half also repeats both program numbers, which the dump warns of.
        both.insert(both.end(), second.begin(), second.end());
        return both;
    }
};

// One damaged bank, and what the dump must say of it.
struct Case {
    Bytes bank;
    std::optional<Bytes> dat;      // nothing: no .dat file beside the bank
    // Relative to the case directory. bank.dat is written into the directory of this path, so
    // "sub/bank.fff" moves both files.
    std::string bankPath = "bank.fff";
    std::vector<std::pair<std::string, Bytes>> otherFiles;
    std::vector<std::string> lines;  // every DAMAGE and WARNING line, in order
    int exitCode = 5;  // the bank is damaged
};

// The bank as converted, with its .dat file.
Case unharmed(const Layout& l) {
    // The exit code keeps its default of 5 and the line list stays empty. A table row that causes
    // warnings alone therefore has to set the exit code to 0.
    Case c;
    c.bank = l.bank;
    c.dat = l.dat;
    return c;
}

// A converted bank of two instruments: a piano with a slow fade of 200 ticks
// (4 s) to silence, and a kit of two samples in two key ranges.
class DumpTest : public CliTest {
protected:
    // Instruments are numbered by their order in the ini file, not by the order of writing here:
    // the piano is program 0 of the layout and the kit is program 1.
    void SetUp() override {
        xibuild::Instrument kit = smallInstrument();
        kit.samples.push_back(kit.samples[0]);
        // Gives the upper notes to the second sample. In the bank the split appears as keys 0 to
        // 60 for sample 1 and 61 to 255 for sample 2, which many expected lines rely on.
        xibuild::mapNotes(kit, 50, 96, 1);
        writeXi("kit.xi", kit);
        xibuild::Instrument piano = smallInstrument();
        piano.volumeType = 1;
        // The fall from 64 to 0 over 200 ticks becomes release rate 193 in the bank, a value that
        // several tests check before they overwrite it.
        piano.volumeEnvelope = {{0, 64}, {200, 0}};
        writeXi("piano.xi", piano);
        writeIni("1 piano.xi\r\n2 kit.xi\r\n");
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works
        // on a bank that was not made.
        ASSERT_EQ(run().exitCode, 0);
        layout.bank = readFile(at("bank.fff"));
        layout.dat = readFile(at("bank.dat"));
        layout.tree = parseChunks(layout.bank);
        // CPRT, DATA and two pairs of ENVP and PROG. The index arithmetic of Layout depends on
        // exactly this shape.
        ASSERT_EQ(layout.section().children.size(), 6u);
    }
    RunResult dump(const std::vector<std::string>& args = {"bank.fff"}) {
        return runProgram(FENWARO_DUMP_BINARY, dir.path(), args);
    }
    // Writes the case into a directory of its own and runs the dump there.
    RunResult dumpCase(const Case& c, const std::string& name, std::vector<std::string> args = {}) {
        // Names must differ within one test: in a shared directory, files of an earlier case would
        // still lie beside the next bank.
        const fs::path caseDir = dir.path() / name;
        const fs::path bankPath = caseDir / c.bankPath;
        fs::create_directories(bankPath.parent_path());
        xibuild::writeFile(bankPath, c.bank);
        // The file is named bank.dat even when a case has changed the name inside the bank, so a
        // lookup under the changed name does not find it by chance.
        if (c.dat) xibuild::writeFile(bankPath.parent_path() / "bank.dat", *c.dat);
        for (const auto& [file, bytes] : c.otherFiles) {
            fs::create_directories((caseDir / file).parent_path());
            xibuild::writeFile(caseDir / file, bytes);
        }
        // Options come first and the bank path last, and the program runs inside the case
        // directory, so the output shows the short relative path.
        args.push_back(c.bankPath);
        return runProgram(FENWARO_DUMP_BINARY, caseDir, args);
    }

    // Filled once for each test by SetUp. Damage is done to copies, so the offsets stay right for
    // the whole test.
    Layout layout;
};

TEST_F(DumpTest, ShowsTheTreeAndItsRecords) {
    const RunResult r = dump();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Each text is searched for separately anywhere in the output, so neither their order nor the
    // offsets between them are fixed. The two rates show the packing: 63 is 0x3F, scale 0 and step
    // 63; 193 is 0xC1, scale 3 and step 1.
    for (const char* expected : {"FFFF @0 length ", "  CPRT @8 length 5\n", "      text \"Test\"\n",
                                 "recordId 0701/0000, name \"bank.dat\", ", "  ENVP @", "    WAVE @",
                                 "keys 0 to 60, sample 1, 8-bit, signed, forward (0x07)", "keys 61 to 255, sample 2",
                                 // The fields by the format's names, with the values every bank of the converter holds.
                                 "program header: recordCode 0x0100, instrumentCode 0x0000, versionMajor 1, versionMinor 0\n",
                                 ", layerCount 1, layerMode 1, exclusionMode 0, exclusionGroup 0, effect1 0, effect1Depth 0, "
                                 "effect2 0, effect2Depth 0, bankNumber 0, programNumber 0, layerPlaceholder 0\n",
                                 ", waveCount 2, flags 0, highRange 255, lowRange 0, pan 64, panFreqScale 0, "
                                 "tremolo.frequency 0, tremolo.depth 0, tremolo.sweep 0, tremolo.shape 0, tremolo.delay 0, "
                                 "vibrato.frequency 0, vibrato.depth 0, vibrato.sweep 0, vibrato.shape 0, vibrato.delay 0, "
                                 "velocityMode 1, attenuation 0, freqScale 1024, freqCenter 69, layerEvent 1, "
                                 "pitchEnvelopeRef.recordCode 0x0000, pitchEnvelopeRef.instrumentCode 0x0000, ",
                                 ", envelopeCount 1, flags 0, sustainMode 2, indexType 2\n", ", highRange 255, pad 0\n",
                                 "point 0 (attack): level 255, rate 63 (scale 0, step 63)",
                                 "point 1 (release): level 0, rate 193 (scale 3, step 1)",
                                 "envelopeRef.recordCode 0x0501", "\nchecks: the bank is consistent\n"}) {
        EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
    }
}

// A program 128 + k is drum key k: the text, the JSON and the report name
// it so, with its General MIDI name, and a melodic program by its own
// (program 1 "Acoustic Grand Piano", key 36 "Bass Drum 1" in the published lists).
TEST_F(DumpTest, NamesDrumKeysAndGeneralMidiPrograms) {
    // The new conversion writes into the same directory, so the bank from SetUp goes first. The
    // layout still describes that removed bank and must not be used in this test.
    removeBank();
    writeIni("1 piano.xi\r\nK36 kit.xi\r\n");
    ASSERT_EQ(run().exitCode, 0);
    const RunResult text = dump();
    EXPECT_EQ(text.exitCode, 0) << text.output;
    // Drum key 36 is program number 128 + 36 = 164, which is 0xA4. The instrument code holds it as
    // it is, and the record code adds 0x0100 to it; the JSON below has the same two values in
    // decimal, 164 and 420.
    for (const char* expected : {"program header: recordCode 0x0100, instrumentCode 0x0000, versionMajor 1, versionMinor 0\n"
                                 "      MIDI bank 1, program 1 (Acoustic Grand Piano)\n",
                                 "program header: recordCode 0x01A4, instrumentCode 0x00A4, versionMajor 1, versionMinor 0\n"
                                 "      MIDI bank 1, drum key 36 (Bass Drum 1)\n"})
        EXPECT_NE(text.output.find(expected), std::string::npos) << expected << "\n" << text.output;
    const RunResult json = dump({"--json", "bank.fff"});
    EXPECT_EQ(json.exitCode, 0) << json.output;
    for (const char* expected :
         {"\"record\": {\"recordCode\": 256, \"instrumentCode\": 0, \"versionMajor\": 1, \"versionMinor\": 0}, "
          "\"midiBank\": 1, \"program\": 1, \"generalMidiName\": \"Acoustic Grand Piano\", ",
          "\"record\": {\"recordCode\": 420, \"instrumentCode\": 164, \"versionMajor\": 1, \"versionMinor\": 0}, "
          "\"midiBank\": 1, \"drumKey\": 36, \"generalMidiName\": \"Bass Drum 1\", "})
        EXPECT_NE(json.output.find(expected), std::string::npos) << expected << "\n" << json.output;
    ASSERT_EQ(dump({"--html", "--no-audio", "-o", "report.html", "bank.fff"}).exitCode, 0);
    const Bytes html = readFile(at("report.html"));
    const std::string report(html.begin(), html.end());
    // The page counts programs from 1, so the drum key's data-program is 164 + 1 = 165, while
    // data-drum-key keeps the plain key 36.
    for (const char* expected : {"data-program=\"1\" data-general-midi-name=\"Acoustic Grand Piano\">\n"
                                 "<h2>Program 1 (Acoustic Grand Piano) <small>",
                                 "data-program=\"165\" data-drum-key=\"36\" data-general-midi-name=\"Bass Drum 1\">\n"
                                 "<h2>Drum key 36 (Bass Drum 1) <small>",
                                 "aria-label=\"Keyboard map of drum key 36\"", "title=\"drum key 36 (Bass Drum 1)\">K36</a>"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected;
}

// waveFormat as a reader of the format names its bits: 0x01 8-bit (clear:
// 16-bit), 0x02 signed, 0x04 forward (clear: backward), 0x08 loop, 0x10
// bidirectional, 0x20 mu-law, 0x80 ROM; 0x40 has no name. The first wave is
// 8-bit, so its block keeps its size whatever else is set.
TEST_F(DumpTest, WaveFormatBitsByTheirNames) {
    const std::pair<std::uint8_t, std::string> table[] = {
        {0x07, "8-bit, signed, forward (0x07)"},
        {0x01, "8-bit, unsigned, backward (0x01)"},
        {0x1F, "8-bit, signed, forward, loop, bidirectional (0x1F)"},
        {0xE7, "8-bit, signed, forward, mu-law, unknown bit 6, ROM (0xE7)"},
    };
    int index = 0;
    for (const auto& [format, text] : table) {
        Case c = unharmed(layout);
        // Byte 31 of a wave's content is its format. The piano has a single wave, which is why the
        // expected line names keys 0 to 255.
        c.bank[layout.wave(0, 0).contentOffset() + 31] = format;
        const RunResult r = dumpCase(c, "format" + std::to_string(index++));
        EXPECT_NE(r.output.find("keys 0 to 255, sample 1, " + text + "\n"), std::string::npos) << text << "\n" << r.output;
        // The record line gives the same byte in decimal, so 0xE7 has to appear there as 231.
        EXPECT_NE(r.output.find(", waveFormat " + std::to_string(format) + ","), std::string::npos) << r.output;
    }
}

// A packed rate is its low byte: scale in bits 6-7, step in bits 0-5. 1000 is
// 0x03E8: 0xE8 is scale 3, step 40, and the high byte 3 is named as such.
TEST_F(DumpTest, RateWithAHighByte) {
    Case c = unharmed(layout);
    // An ENVP has 8 bytes before its first record and a record has 12 before its points, which
    // makes 20. A point takes 4 bytes, level then rate, so the rate of point 1 is at 20 + 4 + 2 =
    // 26.
    const std::size_t rate = layout.envp(0).contentOffset() + 20 + 4 + 2;  // point 1's rate
    // Makes sure that the computed place really holds the converter's rate before it is
    // overwritten; otherwise a changed layout would damage some other field. The shift binds
    // tighter than the |, so the two bytes form one 16-bit value.
    ASSERT_EQ(c.bank[rate] | c.bank[rate + 1] << 8, 193);
    c.bank[rate] = 0xE8;
    c.bank[rate + 1] = 0x03;
    const RunResult text = dumpCase(c, "text");
    EXPECT_NE(text.output.find("point 1 (release): level 0, rate 1000 (scale 3, step 40, high byte 3)\n"), std::string::npos)
        << text.output;
    // The JSON has no field for the high byte, but "rate" keeps the whole 1000, so nothing is
    // lost.
    const RunResult json = dumpCase(c, "json", {"--json"});
    EXPECT_NE(json.output.find("{\"level\": 0, \"rate\": 1000, \"rateScale\": 3, \"rateStep\": 40}"), std::string::npos)
        << json.output;
}

TEST_F(DumpTest, JsonForScripts) {
    Case old = unharmed(layout);
    // The low byte of the kit's envelopeCount. A count of 2 over one record is a warning, so this
    // bank still counts as consistent and exits with 0 like the unharmed one.
    old.bank[layout.envp(1).contentOffset() + 4] = 2;
    const RunResult sound = dumpCase(unharmed(layout), "sound", {"--json"});
    const RunResult warned = dumpCase(old, "old", {"--json"});
    for (const RunResult* r : {&sound, &warned}) {
        EXPECT_EQ(r->exitCode, 0);
        EXPECT_NE(r->output.find("\"consistent\": true}"), std::string::npos) << r->output;
        EXPECT_NE(r->output.find("\"lowKey\": 61"), std::string::npos) << r->output;
        // The syntax check needs python3 and is left out on a machine without it; the text
        // searches around it run either way.
        if (std::system("command -v python3 >/dev/null 2>&1") == 0) {
            writeText(at("dump.json"), r->output);
            EXPECT_EQ(std::system(("python3 -m json.tool '" + at("dump.json") + "' >/dev/null").c_str()), 0) << r->output;
        }
    }
    EXPECT_NE(sound.output.find("\"problems\": [], \"damage\": 0, \"warnings\": 0,"), std::string::npos) << sound.output;
    EXPECT_NE(warned.output.find("\"problems\": [{\"offset\": " + std::to_string(layout.envp(1).offset) +
                                 ", \"severity\": \"warning\", \"message\": \"ENVP envelopeCount 2 but"),
              std::string::npos)
        << warned.output;
    EXPECT_NE(warned.output.find("\"damage\": 0, \"warnings\": 1, \"consistent\": true}"), std::string::npos) << warned.output;

    Case empty = unharmed(layout);
    empty.bank.clear();
    const RunResult nothing = dumpCase(empty, "empty", {"--json"});
    EXPECT_EQ(nothing.exitCode, 5);
    // Compared as a whole, since an empty bank has no offsets that could move. The card sizes
    // double from 524288 to 16777216, and 0 bytes fit on each of them.
    EXPECT_EQ(nothing.output, "{\"file\": \"bank.fff\", \"size\": 0, \"chunks\": [], \"sampleMemory\": {\"bytes\": 0, "
                              "\"cards\": [{\"size\": 524288, \"fits\": true}, {\"size\": 1048576, \"fits\": true}, "
                              "{\"size\": 2097152, \"fits\": true}, {\"size\": 4194304, \"fits\": true}, "
                              "{\"size\": 8388608, \"fits\": true}, {\"size\": 16777216, \"fits\": true}]}, "
                              "\"problems\": [{\"offset\": 0, "
                              "\"severity\": \"damage\", \"message\": \"the file is empty: a bank holds at least one FFFF "
                              "section\"}], \"damage\": 1, \"warnings\": 0, \"consistent\": false}\n");

    Case damaged = unharmed(layout);
    // Offset 4 is the length field of the first section, which starts at 0.
    put32(damaged.bank, 4, 0);
    const RunResult r = dumpCase(damaged, "damaged", {"--json"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_NE(r.output.find("{\"offset\": 0, \"severity\": \"damage\", \"message\": \"FFFF length 0: interrupted"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("\"damage\": 1, \"warnings\": 0, \"consistent\": false}"), std::string::npos) << r.output;
}

// Each kind of damage (and each warning) the dump is there to find.
std::vector<std::pair<std::string, std::function<Case(const Layout&)>>> damageTable() {
    // The rows need offsets that are known only after a conversion, so the table holds functions
    // that take the layout and build the case when the test asks for it.
    std::vector<std::pair<std::string, std::function<Case(const Layout&)>>> table;
    // The stored function copies damageIt, because the parameter is gone once row returns. For the
    // same reason the row lambdas capture by value: they run after this function has ended, and a
    // reference to a local such as endOfFile would dangle.
    auto row = [&](std::string name, std::function<void(const Layout&, Case&)> damageIt) {
        table.emplace_back(std::move(name), [damageIt](const Layout& l) {
            Case c = unharmed(l);
            damageIt(l, c);
            return c;
        });
    };
    const std::string endOfFile = "the end of the file";

    // Sections and chunks whose length field a stopped conversion left at 0.
    row("section length 0", [=](const Layout& l, Case& c) {
        // The chunks inside keep their lengths, so reading on to the end of the file finds them
        // all and a single line is expected.
        put32(c.bank, 4, 0);
        c.lines = {damage(0, interrupted("FFFF", endOfFile, l.size()))};
    });
    row("conversion stopped inside a layer", [=](const Layout& l, Case& c) {
        // Leaves 20 bytes of the kit's layer. At this point section, program and layer are all
        // open, so all three length fields become 0, and they are reported from the outermost
        // inwards. The waves that never came get no line of their own.
        const std::size_t cut = l.layr(1).contentOffset() + 20;
        c.bank.resize(cut);
        for (std::size_t open : {std::size_t{0}, l.prog(1).offset, l.layr(1).offset}) put32(c.bank, open + 4, 0);
        c.lines = {damage(0, interrupted("FFFF", endOfFile, cut)),
                   damage(l.prog(1).offset, interrupted("PROG", endOfFile, cut)),
                   damage(l.layr(1).offset, interrupted("LAYR", endOfFile, cut))};
    });
    row("conversion stopped inside a chunk header", [=](const Layout& l, Case& c) {
        // The half header of the last wave is not reported, and neither is the layer's count of 2
        // over the one wave left, because the program around them is already known to be
        // interrupted.
        const std::size_t cut = l.wave(1, 1).offset + 6;  // the id and half the length field
        c.bank.resize(cut);
        for (std::size_t open : {std::size_t{0}, l.prog(1).offset}) put32(c.bank, open + 4, 0);
        c.lines = {damage(0, interrupted("FFFF", endOfFile, cut)),
                   damage(l.prog(1).offset, interrupted("PROG", endOfFile, cut))};
    });
    row("section length 0 before a further section", [=](const Layout& l, Case& c) {
        // With a further section behind it, the open section ends at that FFFF and not at the end
        // of the file. The second section is then read normally, which brings the two warnings
        // about repeated programs.
        c.bank = l.withSecondSection();
        put32(c.bank, 4, 0);
        const std::size_t second = l.size();
        c.lines = {damage(0, interrupted("FFFF", "the next FFFF", second)),
                   warning(second + l.prog(0).offset,
                           "PROG instrumentCode 0x0000 (MIDI bank 1, program 1) repeats that of PROG @" +
                               std::to_string(l.prog(0).offset) + ": a reader takes the first in the file, PROG @" +
                               std::to_string(l.prog(0).offset)),
                   warning(second + l.prog(1).offset,
                           "PROG instrumentCode 0x0001 (MIDI bank 1, program 2) repeats that of PROG @" +
                               std::to_string(l.prog(1).offset) + ": a reader takes the first in the file, PROG @" +
                               std::to_string(l.prog(1).offset))};
        c.exitCode = 5;
    });
    row("inner chunk length 0", [=](const Layout& l, Case& c) {
        put32(c.bank, l.ptch(0).offset + 4, 0);  // it now runs over the layer and the wave
        c.lines = {damage(l.ptch(0).offset, interrupted("PTCH", "the end of its parent", endOf(l.prog(0))))};
    });

    // Chunks where the layout has none of their kind.
    row("chunk after the sections", [=](const Layout& l, Case& c) {
        // The id ABCD, a length of 4 and four bytes of content. The section's length is left
        // alone, so the chunk lies behind it at the top level.
        const Bytes extra = hexBytes("41 42 43 44 04 00 00 00 01 02 03 04");
        c.bank.insert(c.bank.end(), extra.begin(), extra.end());
        c.lines = {damage(l.size(), "ABCD at the top level: a bank file holds only FFFF sections")};
    });
    row("unprintable chunk id after the sections", [=](const Layout& l, Case& c) {
        // The id begins with two control characters. The report has to show them as \x01 and \x1B,
        // so that they do not reach a terminal as they are.
        const Bytes extra = hexBytes("01 1B 41 42 00 00 00 00");
        c.bank.insert(c.bank.end(), extra.begin(), extra.end());
        c.lines = {damage(l.size(), "\\x01\\x1BAB at the top level: a bank file holds only FFFF sections")};
    });
    row("wave outside its program", [=](const Layout& l, Case& c) {
        // The kit's program ends before its last wave, which is left in the section.
        put32(c.bank, l.prog(1).offset + 4, l.prog(1).length - l.wave(1, 1).length - 8);
        // The remaining wave covers keys 0 to 60, so the gap of 61 to 255 is reported at that last
        // wave. The cut-off wave keeps its offset and is now read as a child of the section.
        c.lines = {damage(l.layr(1).offset, "LAYR wave count 2 but 1 WAVE chunks follow it"),
                   damage(l.wave(1, 0).offset, "keys 61 to 255 have no wave"),
                   damage(l.wave(1, 1).offset,
                          "WAVE in a bank section: a section holds only CPRT, DATA, ENVP and PROG chunks")};
    });

    // Sections and programs without their leading chunks.
    row("section without CPRT", [=](const Layout& l, Case& c) {
        // The section's length shrinks by the same number of bytes, content plus 8 for the header.
        // Otherwise the section would also overrun the file and bring a second line.
        c.bank.erase(c.bank.begin() + 8, c.bank.begin() + static_cast<std::ptrdiff_t>(endOf(l.cprt())));
        put32(c.bank, 4, l.section().length - (l.cprt().length + 8));
        c.lines = {damage(0, "FFFF section starts with DATA and ENVP, not CPRT and DATA")};
    });
    row("section without DATA", [=](const Layout& l, Case& c) {
        // The later chunks move down by the header and content of DATA, so the expected wave
        // offsets are the layout's less this number. Each of the three waves loses its target and
        // gets its own line.
        const std::size_t cut = l.data().length + 8;
        c.bank.erase(c.bank.begin() + static_cast<std::ptrdiff_t>(l.data().offset),
                     c.bank.begin() + static_cast<std::ptrdiff_t>(endOf(l.data())));
        put32(c.bank, 4, static_cast<std::uint32_t>(l.section().length - cut));
        c.lines = {damage(0, "FFFF section starts with CPRT and ENVP, not CPRT and DATA"),
                   damage(l.wave(0, 0).offset - cut, "WAVE dataRef 0701/0000 names no DATA chunk of its section"),
                   damage(l.wave(1, 0).offset - cut, "WAVE dataRef 0701/0000 names no DATA chunk of its section"),
                   damage(l.wave(1, 1).offset - cut, "WAVE dataRef 0701/0000 names no DATA chunk of its section")};
    });
    row("program without PTCH", [=](const Layout& l, Case& c) {
        // Changes the last letter of the id, PTCH to PTCX. One change gives two lines: the program
        // starts wrongly, and it holds a chunk of an unknown kind.
        c.bank[l.ptch(0).offset + 3] = 'X';
        c.lines = {damage(l.prog(0).offset, "PROG starts with PTCX and LAYR, not PTCH and LAYR"),
                   damage(l.ptch(0).offset, "PTCX in a PROG: a program holds only PTCH, LAYR and WAVE chunks")};
    });

    // References: within the bank as before, and within the record's own section.
    row("references to records that are not there", [=](const Layout& l, Case& c) {
        c.bank[l.envp(0).contentOffset() + 2] = 99;  // the piano's envelope now has another program
        // The low byte of the wave's reference, so 0701 turns into 0705. In both halves of this
        // row the line belongs to the record that refers, not to the one it fails to find.
        c.bank[l.wave(0, 0).contentOffset() + 33] = 0x05;  // a section that does not exist
        c.lines = {damage(l.layr(0).offset, "LAYR envelopeRef 0501/0000 names no ENVP record of its section"),
                   damage(l.wave(0, 0).offset, "WAVE dataRef 0705/0000 names no DATA chunk of its section")};
    });
    row("references into another section", [=](const Layout& l, Case& c) {
        c.bank = l.withSecondSection();
        const std::size_t s = l.size();
        c.bank[s + l.envp(0).contentOffset() + 2] = 99;  // only section 1 has the piano's envelope now
        // Points the second section's waves back at 0701. That record exists in the first section,
        // but a reference counts only within its own section, so each of these waves is damaged.
        for (std::size_t p = 0; p < 2; ++p)
            for (std::size_t w = 0; w < l.prog(p).children.size() - 2; ++w) c.bank[s + l.wave(p, w).contentOffset() + 33] = 1;
        // Puts the program number behind "0x000" as one digit, which is right for the two programs
        // here and would need padding from 10 on. It captures by reference and is used before the
        // row returns.
        auto repeated = [&](std::size_t p) {
            const std::string first = "PROG @" + std::to_string(l.prog(p).offset);
            return warning(s + l.prog(p).offset, "PROG instrumentCode 0x000" + std::to_string(p) + " (MIDI bank 1, program " +
                                                     std::to_string(p + 1) + ") repeats that of " + first +
                                                     ": a reader takes the first in the file, " + first);
        };
        const std::string noData = "WAVE dataRef 0701/0000 names no DATA chunk of its section";
        // The order is that of the file: for each program its own line first, then those of its
        // layer and waves.
        c.lines = {repeated(0),
                   damage(s + l.layr(0).offset, "LAYR envelopeRef 0501/0000 names no ENVP record of its section"),
                   damage(s + l.wave(0, 0).offset, noData),
                   repeated(1),
                   damage(s + l.wave(1, 0).offset, noData),
                   damage(s + l.wave(1, 1).offset, noData)};
    });

    // DATA names that would open a file anywhere but beside the bank. Each
    // case puts a file where the name leads, which would be found if opened.
    struct Name {
        const char* label;
        // Must be exactly 8 bytes: they are copied over the name field without a length check, and
        // a longer text would run into the bytes after it.
        std::string bytes;  // the 8 bytes over "bank.dat"
        std::string shown;
        // Empty for a name that leads to no file; no bait is written then.
        std::string bait;   // where a lookup of the name would lead, from the case directory
    };
    for (const Name& name : {Name{"parent directory", "../b.dat", "../b.dat", "b.dat"},
                             Name{"slash", "a/bk.dat", "a/bk.dat", "sub/a/bk.dat"},
                             Name{"backslash", "a\\bk.dat", "a\\bk.dat", "sub/a/bk.dat"},
                             Name{"drive", "C:bk.dat", "C:bk.dat", "sub/bk.dat"},
                             Name{"control character", std::string("ba\x01k.dat"), "ba\\x01k.dat", "sub/ba\x01k.dat"},
                             Name{"dot dot", std::string("..\0\0\0\0\0\0", 8), "..", ""},
                             Name{"empty", std::string(8, '\0'), "", ""}}) {
        // Each row keeps its own copy of the name, because the list in the loop is gone when the
        // row runs. The names with zero bytes are built with an explicit length, as the
        // constructor would otherwise stop at the first zero; shown, they end there too.
        row(std::string("DATA name: ") + name.label, [=](const Layout& l, Case& c) {
            // The name field follows the 4 bytes of the record's two codes.
            std::copy(name.bytes.begin(), name.bytes.end(), c.bank.begin() + static_cast<std::ptrdiff_t>(l.data().contentOffset() + 4));
            // One level down, so that "../b.dat" still leads to a place inside the case directory.
            c.bankPath = "sub/bank.fff";
            // One byte is too short for the waves' blocks, so a dump that opened the bait would
            // also report waves past its end, and the single expected line would not match.
            if (!name.bait.empty()) c.otherFiles.emplace_back(name.bait, Bytes(1, 0));
            c.lines = {damage(l.data().offset,
                              "DATA name \"" + name.shown + "\" is not a plain file name; no file is opened for it")};
        });
    }

    // Files beside the bank.
    row("missing .dat file", [=](const Layout& l, Case& c) {
        // No line is expected for the waves: without the file there is nothing to measure their
        // blocks against.
        c.dat.reset();
        c.lines = {damage(l.data().offset, "DATA names \"bank.dat\", which is not beside the bank")};
    });
    row("wave past the end of its .dat file", [=](const Layout& l, Case& c) {
        // The last wave's block is at the end of the file, so cutting 10 bytes hurts that wave and
        // leaves the others whole.
        c.dat->resize(c.dat->size() - 10);  // the last wave's block loses its end
        const std::size_t wave = l.wave(1, 1).contentOffset();
        // A wave has the size of its block at byte 4 and its start at byte 8. Both are read from
        // the unharmed bank to build the expected text.
        const std::uint32_t start = le32(l.bank, wave + 8);
        const std::uint32_t size = le32(l.bank, wave + 4);
        c.lines = {damage(l.wave(1, 1).offset, "WAVE block " + std::to_string(start) + " to " + std::to_string(start + size) +
                                                   " reaches past the end of bank.dat (" + std::to_string(c.dat->size()) +
                                                   " bytes)")};
    });

    // Files that are no bank at all, or a bank without any of its samples.
    row("empty file", [=](const Layout&, Case& c) {
        c.bank.clear();
        c.lines = {damage(0, "the file is empty: a bank holds at least one FFFF section")};
    });
    row("only a section header", [=](const Layout&, Case& c) {
        // A section header with length 0 and nothing after it: the interruption is reported, the
        // missing CPRT and DATA are not.
        c.bank = hexBytes("46 46 46 46 00 00 00 00");
        c.lines = {damage(0, interrupted("FFFF", endOfFile, 8))};
    });
    row("a file of another format", [=](const Layout&, Case& c) {
        // The length of 4 fits the file exactly, so the foreign id is the one thing to complain
        // about.
        c.bank = hexBytes("52 49 46 46 04 00 00 00 57 41 56 45");  // a RIFF file's head
        c.lines = {damage(0, "RIFF at the top level: a bank file holds only FFFF sections")};
    });
    row("every .dat file missing", [=](const Layout& l, Case& c) {
        // Both sections name the same file, and each DATA chunk gets its own line although one
        // file is missing.
        c.bank = l.withSecondSection();
        c.dat.reset();
        const std::string second = "PROG @" + std::to_string(l.prog(0).offset);
        c.lines = {damage(l.data().offset, "DATA names \"bank.dat\", which is not beside the bank"),
                   damage(l.size() + l.data().offset, "DATA names \"bank.dat\", which is not beside the bank"),
                   warning(l.size() + l.prog(0).offset,
                           "PROG instrumentCode 0x0000 (MIDI bank 1, program 1) repeats that of " + second +
                               ": a reader takes the first in the file, " + second),
                   warning(l.size() + l.prog(1).offset,
                           "PROG instrumentCode 0x0001 (MIDI bank 1, program 2) repeats that of PROG @" +
                               std::to_string(l.prog(1).offset) + ": a reader takes the first in the file, PROG @" +
                               std::to_string(l.prog(1).offset))};
    });

    // Lengths, counts and key ranges.
    row("truncated bank", [=](const Layout& l, Case& c) {
        // The 20 bytes are 8 of chunk header and 12 of content, hence the program's length less
        // 12. The section overruns by its length plus 8, where it should end, less the size of the
        // cut file.
        c.bank.resize(l.prog(1).offset + 20);  // the program header and 4 bytes
        c.lines = {damage(0, "FFFF length " + std::to_string(l.section().length) + " overruns its parent by " +
                                 std::to_string(l.section().length + 8 - c.bank.size()) + " bytes"),
                   damage(l.prog(1).offset, "PROG length " + std::to_string(l.prog(1).length) + " overruns its parent by " +
                                                std::to_string(l.prog(1).length - 12) + " bytes")};
    });
    row("length that overruns its parent", [=](const Layout& l, Case& c) {
        // 400 has to exceed the room left in the program behind this header; the expected overrun
        // is an unsigned difference and would wrap if it did not.
        put32(c.bank, l.ptch(0).offset + 4, 400);
        c.lines = {damage(l.ptch(0).offset, "PTCH length 400 overruns its parent by " +
                                                std::to_string(400 - (endOf(l.prog(0)) - l.ptch(0).contentOffset())) +
                                                " bytes")};
    });
    row("wave count and key ranges", [=](const Layout& l, Case& c) {
        c.bank[l.layr(1).contentOffset() + 4] = 3;
        // A gap before a wave is reported at the wave that follows it, here the second, while a
        // gap after the last wave is reported at that wave.
        c.bank[l.wave(1, 1).contentOffset() + 29] = 70;  // low key: 61 to 69 are left without a wave
        c.lines = {damage(l.layr(1).offset, "LAYR wave count 3 but 2 WAVE chunks follow it"),
                   damage(l.wave(1, 1).offset, "keys 61 to 69 have no wave")};
    });
    row("envelope count 0", [=](const Layout& l, Case& c) {
        c.bank[l.envp(0).contentOffset() + 4] = 0;
        c.lines = {damage(l.envp(0).offset, "ENVP envelopeCount 0 but the chunk holds 1 record")};
    });
    // The kit's record once more after its own: 12 bytes and one point.
    auto secondRecord = [](const Layout& l, Case& c, std::uint8_t count) {
        // Makes the ENVP longer by a copy of its own record and raises both enclosing lengths by
        // the same amount, so that the count is the one thing out of step. The chunks behind it
        // move, but no expected line refers to them.
        const Chunk& envp = l.envp(1);
        const Bytes record = slice(l.bank, envp.contentOffset() + 8, envp.length - 8);
        c.bank.insert(c.bank.begin() + static_cast<std::ptrdiff_t>(endOf(envp)), record.begin(), record.end());
        put32(c.bank, envp.offset + 4, static_cast<std::uint32_t>(envp.length + record.size()));
        put32(c.bank, 4, static_cast<std::uint32_t>(l.section().length + record.size()));
        // Set after the insertion, which is harmless: the count lies before the inserted bytes and
        // has not moved.
        c.bank[envp.contentOffset() + 4] = count;
    };
    row("envelope count 1 over two records", [=](const Layout& l, Case& c) {
        secondRecord(l, c, 1);
        c.lines = {damage(l.envp(1).offset, "ENVP envelopeCount 1 but the chunk holds 2 records")};
    });
    row("envelope count 3 over two records", [=](const Layout& l, Case& c) {
        // A count too high is damage here, unlike the count of 2 over a single record in the next
        // row, which is a warning.
        secondRecord(l, c, 3);
        c.lines = {damage(l.envp(1).offset, "ENVP envelopeCount 3 but the chunk holds 2 records")};
    });

    // Warnings: the bank plays, but not as every reader would wish.
    row("envelope count of older banks", [=](const Layout& l, Case& c) {
        c.bank[l.envp(1).contentOffset() + 4] = 2;  // the kit's two key ranges
        c.lines = {warning(l.envp(1).offset,
                           "ENVP envelopeCount 2 but the chunk holds 1 record (older banks wrote the key range count "
                           "there): strict readers refuse such banks; fenwaro-dump --fix-envelope-count bank.fff sets "
                           "it to 1")};
        c.exitCode = 0;
    });
    row("two programs with one program number", [=](const Layout& l, Case& c) {
        // The kit takes over the piano's codes. The later program gets the warning and the first
        // one is named as the one a reader takes.
        put16(c.bank, l.prog(1).contentOffset(), 0x0100);
        put16(c.bank, l.prog(1).contentOffset() + 2, 0x0000);
        const std::string first = "PROG @" + std::to_string(l.prog(0).offset);
        c.lines = {warning(l.prog(1).offset, "PROG instrumentCode 0x0000 (MIDI bank 1, program 1) repeats that of " + first +
                                                 ": a reader takes the first in the file, " + first)};
        c.exitCode = 0;
    });
    row("two programs with one drum key", [=](const Layout& l, Case& c) {
        for (std::size_t p = 0; p < 2; ++p) {
            // Both programs become drum key 36: 0x00A4 is 164 = 128 + 36, and the record code has
            // 0x0100 added.
            put16(c.bank, l.prog(p).contentOffset(), 0x01A4);
            put16(c.bank, l.prog(p).contentOffset() + 2, 0x00A4);
        }
        const std::string first = "PROG @" + std::to_string(l.prog(0).offset);
        c.lines = {warning(l.prog(1).offset, "PROG instrumentCode 0x00A4 (MIDI bank 1, drum key 36 (Bass Drum 1)) repeats "
                                             "that of " + first + ": a reader takes the first in the file, " + first)};
        c.exitCode = 0;
    });
    row("slow fade written as a jump", [=](const Layout& l, Case& c) {
        // Older banks wrote the piano's 4-second fade with rate 0.
        const std::size_t rate = l.envp(0).contentOffset() + 20 + 4 + 2;
        // ASSERT_EQ returns from this lambda alone when it fails. The case would then go on
        // unharmed with no expected lines, and the test would fail a second time at the exit code.
        ASSERT_EQ(le16(l.bank, rate), 193);
        put16(c.bank, rate, 0);
        c.lines = {warning(l.envp(0).offset, "ENVP point 1 (release) jumps from level 255 to 0 at rate 0: older banks "
                                             "wrote fades slower than rate 193 this way")};
        c.exitCode = 0;
    });
    return table;
}

TEST_F(DumpTest, FindsEveryKindOfDamage) {
    // Numbers the directories instead of using the row names, some of which hold spaces and
    // colons.
    int index = 0;
    for (const auto& [name, make] : damageTable()) {
        SCOPED_TRACE(name);
        const Case c = make(layout);
        const RunResult r = dumpCase(c, "case" + std::to_string(index++));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        // Compares the complete list, so a missing line, an extra one or a changed order fails
        // alike.
        EXPECT_EQ(problemLines(r.output), c.lines) << r.output;
        // Appended, not "\n" + ...: GCC 12 in Release warns wrongly there (-Wrestrict, GCC bug 105651).
        std::string ending = "\n";
        ending.append(summaryOf(c.lines)).append("\n");
        // The summary must be the very last line; the line feed in front makes sure that it is a
        // whole line and not the tail of a longer one.
        EXPECT_TRUE(r.output.ends_with(ending)) << r.output;
    }
}

// Checks the helper that the damage table takes its expected closing line from, not the dump
// itself.
TEST_F(DumpTest, SummaryWording) {
    EXPECT_EQ(summaryOf({}), "checks: the bank is consistent");
    EXPECT_EQ(summaryOf({"WARNING @1: x", "WARNING @2: y"}), "checks: the bank is consistent, with 2 warnings");
    EXPECT_EQ(summaryOf({"DAMAGE @1: x", "WARNING @2: y"}), "checks: the bank is damaged, with 1 fault and 1 warning");
}

TEST_F(DumpTest, InterruptedSectionIsReadAsASection) {
    Case c = unharmed(layout);
    put32(c.bank, 4, 0);
    const RunResult r = dumpCase(c, "interrupted");
    // The tree shows the stored length of 0 next to the place where reading ended, here the size
    // of the file.
    EXPECT_NE(r.output.find("FFFF @0 length 0 (interrupted, read to @" + std::to_string(layout.size()) +
                            ")\n  CPRT @8 length 5\n"),
              std::string::npos)
        << r.output;
    // The very last chunk of the bank is still listed at its usual offset, so nothing inside the
    // open section was lost.
    EXPECT_NE(r.output.find("\n    WAVE @" + std::to_string(layout.wave(1, 1).offset) + " length 37\n"), std::string::npos)
        << r.output;
}

TEST_F(DumpTest, NoFileIsOpenedForANameThatIsNotPlain) {
    Case c = unharmed(layout);
    const Bytes name = hexBytes("2E 2E 2F 62 2E 64 61 74");  // "../b.dat"
    std::copy(name.begin(), name.end(), c.bank.begin() + static_cast<std::ptrdiff_t>(layout.data().contentOffset() + 4));
    c.bankPath = "sub/bank.fff";
    // The bait is the complete sample file, so a dump that opened it would find the waves' data
    // there. That is why the tree line itself is checked for "file missing".
    c.otherFiles.emplace_back("b.dat", layout.dat);
    const RunResult r = dumpCase(c, "bait");
    EXPECT_NE(r.output.find("name \"../b.dat\", file missing\n"), std::string::npos) << r.output;
}

TEST_F(DumpTest, UnreadableBank) {
    const RunResult r = dump({"missing.fff"});
    // A file that cannot be read is a failed operation, 1, and not a damaged bank, 5.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "fenwaro-dump: open failed: missing.fff: No such file or directory\n");
}

// --fix-envelope-count mends the count of older banks in place.
class FixTest : public DumpTest {
protected:
    void SetUp() override {
        // Has to run first: the banks below are made from the layout that it fills.
        DumpTest::SetUp();
        sound = layout.withSecondSection();
        old = sound;
        // The second section's envelope is at the same offset plus the size of the first.
        for (std::size_t s : {std::size_t{0}, layout.size()}) old[s + layout.envp(1).contentOffset() + 4] = 2;
        // Separate from the directory of the conversion, so that a listing shows the files of the
        // fix alone.
        caseDir = dir.path() / "fix";
        fs::create_directories(caseDir);
    }
    // Writes the bank anew at each call, over whatever the test has put under that name. A test
    // that needs links or permissions on the old file runs the program itself.
    RunResult fix(const Bytes& bank, bool withDat = true) {
        xibuild::writeFile(caseDir / "bank.fff", bank);
        if (withDat) xibuild::writeFile(caseDir / "bank.dat", layout.dat);
        return runProgram(FENWARO_DUMP_BINARY, caseDir, {"--fix-envelope-count", "bank.fff"});
    }
    std::set<std::string> entries() const {
        // A set, because the order of a directory listing is not defined.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(caseDir)) names.insert(entry.path().filename().string());
        return names;
    }
    Bytes bankNow() const { return readFile(caseDir / "bank.fff"); }

    Bytes sound;  // two sections, as the converter writes them
    Bytes old;    // the same with the kit's envelope count of older banks, in both sections
    fs::path caseDir;
};

TEST_F(FixTest, SetsTheOldCountsToOne) {
    xibuild::writeFile(caseDir / "bank.fff", old);
    xibuild::writeFile(caseDir / "bank.dat", layout.dat);
    // A second name for the same file. Writing into the bank in place would change it here too;
    // putting a new file under the old name leaves it alone.
    fs::create_hard_link(caseDir / "bank.fff", caseDir / "before.fff");
    fs::permissions(caseDir / "bank.fff", fs::perms(0640));
    const RunResult r = runProgram(FENWARO_DUMP_BINARY, caseDir, {"--fix-envelope-count", "bank.fff"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string first = std::to_string(layout.envp(1).offset);
    const std::string second = std::to_string(layout.size() + layout.envp(1).offset);
    EXPECT_EQ(r.output, "ENVP @" + first + ": envelopeCount 2 set to 1\nENVP @" + second +
                            ": envelopeCount 2 set to 1\nbank.fff: 2 envelope counts set to 1\n");
    // Equal to the sound bank in every byte, so the fix changed the two counts and nothing else.
    EXPECT_EQ(bankNow(), sound);
    // The old file was replaced, not written over: its other link keeps its bytes.
    EXPECT_EQ(readFile(caseDir / "before.fff"), old);
    if (!drivePrefixesAreNative) {  // Windows files have no permission bits to keep
        EXPECT_EQ(fs::status(caseDir / "bank.fff").permissions() & fs::perms::all, fs::perms(0640));
    }
    // Also shows that no temporary file is left behind.
    EXPECT_EQ(entries(), (std::set<std::string>{"bank.fff", "bank.dat", "before.fff"}));

    const RunResult after = runProgram(FENWARO_DUMP_BINARY, caseDir, {"bank.fff"});
    EXPECT_EQ(after.exitCode, 0);
    EXPECT_TRUE(after.output.ends_with("checks: the bank is consistent, with 2 warnings\n")) << after.output;  // the repeated programs
    EXPECT_EQ(after.output.find("envelopeCount 2"), std::string::npos) << after.output;
}

TEST_F(FixTest, NeedsTheBankFileOnly) {
    // The plain dump calls a missing .dat file damage, but the fix does not refuse the bank for
    // it.
    const RunResult r = fix(old, false);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(bankNow(), sound);
    EXPECT_EQ(entries(), std::set<std::string>{"bank.fff"});
}

TEST_F(FixTest, LeavesADamagedBankAsItIs) {
    Bytes damaged = old;
    // The envelope counts are still old, yet none is mended. The output lists the damage and
    // leaves out the warnings that this bank would also give.
    put32(damaged, 4, 0);
    const RunResult r = fix(damaged);
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.output, "bank.fff: not changed: the bank is damaged, and a fix would hide that\n" +
                            damage(0, interrupted("FFFF", "the next FFFF", layout.size())) + "\n");
    EXPECT_EQ(bankNow(), damaged);
    EXPECT_EQ(entries(), (std::set<std::string>{"bank.fff", "bank.dat"}));
}

TEST_F(FixTest, NothingToFix) {
    // This bank does have two warnings, for its repeated programs; they are no matter for the fix,
    // which still ends with 0.
    const RunResult r = fix(sound);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "bank.fff: nothing to fix, every envelope count matches its records\n");
    EXPECT_EQ(bankNow(), sound);
}

TEST_F(FixTest, AFailedWriteLeavesTheBankWhole) {
    // A directory under the temporary name makes creating the file fail without any change of
    // permissions.
    fs::create_directory(caseDir / "bank.fff.fix-tmp");  // where the new bank would be written
    const RunResult r = fix(old);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "fenwaro-dump: create failed: bank.fff.fix-tmp: Is a directory; bank.fff is unchanged\n");
    EXPECT_EQ(bankNow(), old);
    // The clean-up after the failure must not remove something that the program did not create.
    EXPECT_TRUE(fs::is_directory(caseDir / "bank.fff.fix-tmp"));
}

TEST_F(FixTest, UnreadableBank) {
    const RunResult r = runProgram(FENWARO_DUMP_BINARY, caseDir, {"--fix-envelope-count", "missing.fff"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "fenwaro-dump: open failed: missing.fff: No such file or directory\n");
}

// -o writes the report into a file, byte for byte what standard output
// gets, and nothing to standard output; a file that cannot be created is a
// failed file operation that leaves no file.
TEST_F(DumpTest, OutputFileHoldsTheReport) {
    // The first element spells out its type, which fixes the type of the list and lets the others
    // be plain braces. It stands for the text report, which has no option.
    for (const std::vector<std::string>& format : {std::vector<std::string>{}, {"--json"}, {"--html", "--no-audio"}}) {
        std::vector<std::string> toStdout = format;
        toStdout.push_back("bank.fff");
        const RunResult direct = dump(toStdout);
        ASSERT_EQ(direct.exitCode, 0) << direct.output;
        std::vector<std::string> toFile = format;
        for (const char* a : {"-o", "report.out", "bank.fff"}) toFile.push_back(a);
        const RunResult r = dump(toFile);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "");
        const Bytes written = readFile(at("report.out"));
        EXPECT_EQ(std::string(written.begin(), written.end()), direct.output);
        // Removed so that the next format cannot pass on a file left over from this one.
        fs::remove(at("report.out"));
    }
    // The missing directory makes the creation fail.
    const RunResult r = dump({"--html", "-o", "no/such/dir/report.html", "bank.fff"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "fenwaro-dump: create failed: no/such/dir/report.html: No such file or directory\n");
}

// On a terminal (here a pseudo-terminal that script(1) gives it), --html
// without -o says on one line how to write the page and stops; with -o it
// writes the file. Its lines reach the terminal as CR LF.
TEST_F(DumpTest, HtmlIsNotWrittenToATerminal) {
    if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) for a pseudo-terminal";
    auto onTerminal = [&](const std::string& arguments) {
        return runProgram("/usr/bin/script", dir.path(),
                          {"-qec", shellCommandOf(FENWARO_DUMP_BINARY) + " " + arguments, "/dev/null"});
    };
    const RunResult refused = onTerminal("--html bank.fff");
    // The same code as for the usage errors.
    EXPECT_EQ(refused.exitCode, 3);
    const RunResult toFile = onTerminal("--html --no-audio -o report.html bank.fff");
    EXPECT_EQ(toFile.exitCode, 0) << toFile.output;
#if !defined(FENWARO_TARGET_CRLF)  // Wine's console draws each line with escape sequences of its own
    EXPECT_EQ(refused.output,
              "fenwaro-dump: --html makes a web page, not text for a terminal: write it with -o report.html, or with "
              "> report.html\r\n");
    EXPECT_EQ(toFile.output, "");
#endif
    const RunResult direct = dump({"--html", "--no-audio", "bank.fff"});
    const Bytes written = readFile(at("report.html"));
    // The terminal changes line ends in what it is shown, not in the file, so the page must equal
    // the one from a run without a terminal.
    EXPECT_EQ(std::string(written.begin(), written.end()), direct.output);
    // The text report is for a terminal.
    const RunResult text = onTerminal("bank.fff");
    EXPECT_EQ(text.exitCode, 0);
#if !defined(FENWARO_TARGET_CRLF)
    EXPECT_NE(text.output.find("checks: the bank is consistent\r\n"), std::string::npos) << text.output;
#endif
}

TEST_F(DumpTest, HelpVersionAndUsageErrors) {
    const RunResult help = dump({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.starts_with("usage: fenwaro-dump [--json | --html [--no-audio]] [-o FILE] <bank.fff>\n"))
        << help.output;
    // The two spaces before and the space after tie each match to an option's own entry in the
    // list, since the usage line writes them differently.
    for (const char* option : {"  --json ", "  --html ", "  --no-audio ", "  -o, --output FILE ", "  --fix-envelope-count ",
                               "  -h, --help ", "  -V, --version "})
        EXPECT_NE(help.output.find(option), std::string::npos) << option << "\n" << help.output;

    const RunResult version = dump({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "fenwaro-dump 1.0\n" + licenceNotice);
    const RunResult shortVersion = dump({"-V"});
    EXPECT_EQ(shortVersion.exitCode, 0);
    EXPECT_EQ(shortVersion.output, version.output);

    const std::string usage =
        "usage: fenwaro-dump [--json | --html [--no-audio]] [-o FILE] <bank.fff>\n"
        "       fenwaro-dump --fix-envelope-count <bank.fff>\n"
        "       fenwaro-dump --help | --version\n";
    // std::pair turns each literal into a const char*, so texts of different lengths give one
    // element type and can share the list. The empty argument list replaces dump's default and
    // really passes no bank.
    for (const auto& [args, reason] :
         {std::pair{std::vector<std::string>{}, "no bank file given"},
          std::pair{std::vector<std::string>{"a.fff", "b.fff"}, "one bank file at a time"},
          std::pair{std::vector<std::string>{"--frobnicate", "bank.fff"}, "unknown option --frobnicate"},
          std::pair{std::vector<std::string>{"--json", "--fix-envelope-count", "bank.fff"},
                    "--json and --fix-envelope-count do not go together"},
          std::pair{std::vector<std::string>{"--html", "--json", "bank.fff"}, "--json and --html do not go together"},
          std::pair{std::vector<std::string>{"--html", "--fix-envelope-count", "bank.fff"},
                    "--html and --fix-envelope-count do not go together"},
          std::pair{std::vector<std::string>{"--no-audio", "bank.fff"}, "--no-audio goes with --html"},
          std::pair{std::vector<std::string>{"bank.fff", "-o"}, "-o needs a file name"},
          std::pair{std::vector<std::string>{"--fix-envelope-count", "-o", "x.txt", "bank.fff"},
                    "-o and --fix-envelope-count do not go together"}}) {
        const RunResult r = dump(args);
        EXPECT_EQ(r.exitCode, 3) << reason;
        // The reason comes first, then the full usage text, and nothing else: no case gets as far
        // as reading a bank.
        EXPECT_EQ(r.output, "fenwaro-dump: " + std::string(reason) + "\n" + usage);
    }
}

}  // namespace
