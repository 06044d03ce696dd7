// fenwaro-import run as a user runs it, on modules the tests write
// themselves and recordings written with libsndfile; its naming and envelope
// reduction called directly.

#include <sndfile.h>
#include <xmp.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "import/import_plan.h"
#include "import/module_import.h"
#include "import/recording_import.h"
#include "module_writer.h"
#include "playback_fixture.h"
#include "rendered_wav.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

class ImportTest : public CliTest {
protected:
    RunResult import(const std::vector<std::string>& args, const std::string& input = {}) {
        return runProgram(FENWARO_IMPORT_BINARY, dir.path(), args, input);
    }
    void writeBytes(const std::string& name, const Bytes& bytes) { xibuild::writeFile(at(name), bytes); }
    std::string readText(const std::string& name) const {
        const Bytes b = readFile(at(name));
        return std::string(b.begin(), b.end());
    }
};

// A module of instruments with these names, each of one two-byte sample.
XmModule tinyModule(const std::vector<std::string>& names) {
    XmModule module;
    for (const std::string& name : names) {
        xibuild::Instrument in;
        in.name = name;
        xibuild::Sample s;
        s.data = {1, 2};
        in.samples = {s};
        module.instruments.push_back(in);
    }
    return module;
}

// An instrument that uses every field of the XI: two samples, one 16-bit
// with loop byte counts that are odd, a type byte with bits beside the loop
// mode, panning envelope, vibrato, names, and map entries naming a sample
// the instrument lacks.
xibuild::Instrument fullInstrument() {
    xibuild::Instrument in;
    in.name = "Grand Piano";
    xibuild::mapNotes(in, 1, 40, 0);
    xibuild::mapNotes(in, 41, 90, 1);
    xibuild::mapNotes(in, 91, 96, 7);
    in.volumeEnvelope = {{0, 0}, {4, 64}, {20, 40}, {60, 0}};
    in.volumeSustainPoint = 2;
    in.volumeType = 0x07;
    in.volumeLoopStart = 1;
    in.volumeLoopEnd = 2;
    in.volumeFadeout = 0x0123;
    in.panningEnvelope = {{0, 32}, {10, 60}, {30, 4}};
    in.panningSustainPoint = 1;
    in.panningType = 0x03;
    in.vibratoType = 2;
    in.vibratoSweep = 9;
    in.vibratoDepth = 5;
    in.vibratoRate = 30;
    xibuild::Sample low;
    std::vector<std::uint8_t> values;
    for (int i = 0; i < 300; ++i) values.push_back(static_cast<std::uint8_t>(std::lround(90 * std::sin(i / 7.0))));
    low.data = xibuild::deltas8(values);
    low.loopStart = 100;
    low.loopLength = 200;
    low.type = 0x02 | 0x20;
    low.volume = 50;
    low.finetune = -37;
    low.relativeNote = 12;
    low.panning = 40;
    low.name = "low";
    xibuild::Sample high;
    std::vector<std::uint16_t> words;
    for (int i = 0; i < 401; ++i) words.push_back(static_cast<std::uint16_t>(std::lround(20000 * std::sin(i / 5.0))));
    high.data = xibuild::deltas16(words);
    high.data.push_back(0x5A);  // an odd byte count, as some modules hold
    high.loopStart = 101;
    high.loopLength = 701;
    high.type = 0x11;
    high.reserved = 0;
    high.finetune = 100;
    high.relativeNote = -5;
    high.name = "high";
    in.samples = {low, high};
    return in;
}

TEST_F(ImportTest, AnXmInstrumentGivesTheBankOfItsOwnXiFile) {
    XmModule module;
    module.title = "Round\r\ntrip\x01";
    module.instruments = {fullInstrument()};
    writeBytes("song.xm", xmBytes(module));
    const RunResult r = import({"song.xm", "banks/song/"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(namesIn("banks/song"), (std::vector<std::string>{"01grandp.xi", "song.ini"}));
    EXPECT_EQ(readText("banks/song/song.ini"),
              "; made by fenwaro-import\r\nBank text=Round  trip\r\nXI directory=banks/song/\r\nMidi bank=1\r\n"
              "1 01grandp.xi\r\n");
    // From offset 66 on, the XI is the instrument's own: every field, the sample headers and the data.
    const Bytes imported = readFile(at("banks/song/01grandp.xi"));
    const Bytes direct = xibuild::build(fullInstrument());
    ASSERT_EQ(imported.size(), direct.size());
    EXPECT_EQ(slice(imported, 66, imported.size() - 66), slice(direct, 66, direct.size() - 66));
    EXPECT_EQ(std::string(imported.begin(), imported.begin() + 21), "Extended Instrument: ");
    EXPECT_EQ(std::string(imported.begin() + 21, imported.begin() + 32), "Grand Piano");

    // The converter makes the same bank of both; the two banks' names differ in
    // their last letter only, which the DATA chunk holds.
    writeXi("01grandp.xi", fullInstrument());
    writeText(at("direct.ini"), "Bank text=Round  trip\r\nXI directory=xi\\\r\nMidi bank=1\r\n1 01grandp.xi\r\n");
    const RunResult c = runFenwaro(dir.path(), {"direct.ini", "bankx"});
    ASSERT_EQ(c.exitCode, 0) << c.output;
    const RunResult d = runFenwaro(dir.path(), {"banks/song/song.ini", "banky"});
    ASSERT_EQ(d.exitCode, 0) << d.output;
    expectConsistentBank("banky.fff");
    EXPECT_EQ(readFile(at("bankx.dat")), readFile(at("banky.dat")));
    Bytes x = readFile(at("bankx.fff"));
    Bytes y = readFile(at("banky.fff"));
    ASSERT_EQ(x.size(), y.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != y[i]) {
            ++differing;
            EXPECT_EQ(std::string({static_cast<char>(x[i]), static_cast<char>(y[i])}), "xy") << "offset " << i;
        }
    EXPECT_EQ(differing, 1u);
    // What the bank does not play is said, one line each.
    EXPECT_NE(r.output.find("keys 102 to 107 name samples the instrument lacks: they stay silent"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("panning envelope: kept in the XI, the bank does not play it"), std::string::npos);
    EXPECT_NE(r.output.find("auto-vibrato: kept in the XI"), std::string::npos);
}

TEST_F(ImportTest, ListShowsEachInstrumentAlignedAndWritesNothing) {
    XmModule module;
    xibuild::Instrument empty;
    empty.name = "empty";
    xibuild::Instrument small;
    small.name = "Bass";
    xibuild::Sample s;
    s.data = xibuild::deltas8({1, 2, 3, 4});
    small.samples = {s};
    module.instruments = {fullInstrument(), empty, small};
    writeBytes("song.xm", xmBytes(module));
    const RunResult r = import({"--list", "song.xm"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // 298 + 2 x 40 + 300 + 803 bytes; 298 + 40 + 4.
    EXPECT_EQ(r.output,
              "song.xm: XM (FastTracker v2.00), \"test song\", 2 instruments (1 empty slot passed over)\n"
              "  01grandp.xi    1  \"Grand Piano\"           2 samples          1,481 bytes\n"
              "    - keys 102 to 107 name samples the instrument lacks: they stay silent\n"
              "    - volume envelope loop: kept in the XI, the bank does not play it\n"
              "    - panning envelope: kept in the XI, the bank does not play it\n"
              "    - auto-vibrato: kept in the XI, the bank does not play it\n"
              "  03bass.xi      3  \"Bass\"                  1 sample             342 bytes\n");
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"song.xm", "xi"}));
}

// C5 speeds through libxmp come out as relative note and finetune; the pitch
// they give against the tracker's 8363 Hz stays within a cent of the speed.
struct SpeedCase {
    const char* format;
    std::uint32_t c5Speed;
};

class ImportPitchTest : public ImportTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(ImportPitchTest, PitchWithinACentOfTheC5Speed) {
    const SpeedCase c = GetParam();
    PlainSample sample;
    sample.name = "tone";
    for (int i = 0; i < 64; ++i) sample.values.push_back(static_cast<std::int8_t>(i - 32));
    sample.c5Speed = c.c5Speed;
    const std::string name = std::string("song.") + c.format;
    writeBytes(name, std::string(c.format) == "s3m" ? s3mBytes("speed", sample) : itBytes("speed", sample));
    const RunResult r = import({name, "out"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const Bytes xi = readFile(at("out/01tone.xi"));
    ASSERT_EQ(le16(xi, 296), 1);
    const auto finetune = static_cast<std::int8_t>(xi[298 + 13]);
    const auto relative = static_cast<std::int8_t>(xi[298 + 16]);
    const double hz = 8363.0 * std::pow(2.0, (relative + finetune / 128.0) / 12.0);
    EXPECT_LT(std::fabs(centsBetween(hz, c.c5Speed)), 1.0) << "relative " << int{relative} << " finetune " << int{finetune};
    EXPECT_EQ(slice(xi, xi.size() - 64, 64), xibuild::deltas8(std::vector<std::uint8_t>(sample.values.begin(), sample.values.end())));
}

INSTANTIATE_TEST_SUITE_P(Table, ImportPitchTest,
                         ::testing::Values(SpeedCase{"s3m", 8363}, SpeedCase{"s3m", 22050}, SpeedCase{"s3m", 10000},
                                           SpeedCase{"it", 44100}, SpeedCase{"it", 16726}, SpeedCase{"it", 9000}),
                         [](const auto& info) { return std::string(info.param.format) + std::to_string(info.param.c5Speed); });

TEST_F(ImportTest, ModFinetuneInEighthsOfASemitone) {
    PlainSample sample;
    sample.name = "bass";
    sample.values.assign(200, 10);
    sample.loopStart = 50;
    sample.loopEnd = 150;
    writeBytes("tune.mod", modBytes("tune", sample, 3));
    const RunResult r = import({"tune.mod", "out"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const Bytes xi = readFile(at("out/01bass.xi"));
    EXPECT_EQ(static_cast<std::int8_t>(xi[298 + 13]), 3 * 16);  // 3/8 semitone in 1/128 steps
    EXPECT_EQ(le32(xi, 298 + 4), 50u);
    EXPECT_EQ(le32(xi, 298 + 8), 100u);
    EXPECT_EQ(xi[298 + 14], 0x01);
    EXPECT_NE(r.output.find("(30 empty slots passed over)"), std::string::npos) << r.output;
}

// An instrument of one 8-bit sample of `values`, every note mapped to it.
xibuild::Instrument oneSampleInstrument(const std::string& name, const std::vector<std::uint8_t>& values) {
    xibuild::Instrument in;
    in.name = name;
    xibuild::Sample s;
    s.data = xibuild::deltas8(values);
    s.name = name;
    in.samples = {s};
    return in;
}

std::vector<std::uint8_t> ramp(std::size_t count, int step) {
    std::vector<std::uint8_t> values;
    for (std::size_t i = 0; i < count; ++i) values.push_back(static_cast<std::uint8_t>(static_cast<int>(i) * step));
    return values;
}

// The lines of `output` under the instrument line that begins with `xiName`: what does not carry over.
std::vector<std::string> notesOf(const std::string& output, const std::string& xiName) {
    std::vector<std::string> notes;
    const std::vector<std::string> lines = linesOf(output);
    auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with("  " + xiName); });
    if (line == lines.end()) return {"no line for " + xiName};
    for (++line; line != lines.end() && line->starts_with("    - "); ++line) notes.push_back(line->substr(6));
    return notes;
}

// A module that ends inside an instrument still gives the instruments before
// it, whole and from its own bytes; one line names the cut, and the exit code
// tells a script that the result is not all of the module.
struct CutCase {
    const char* name;
    int cutInstrument;   // the instrument the file ends in
    bool insideHeader;   // a few bytes into its header, or else one byte before the end of its data
    std::string line;
};

class ImportCutXmTest : public ImportTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(ImportCutXmTest, TakesTheWholeInstrumentsBeforeTheCut) {
    const CutCase& c = GetParam();
    XmModule module;
    module.instruments = {oneSampleInstrument("one", ramp(20, 3)), oneSampleInstrument("two", ramp(30, 5)),
                          oneSampleInstrument("three", ramp(40, 7))};
    // A module of the instruments before the cut ends where the cut instrument's header begins.
    XmModule before = module;
    before.instruments.resize(static_cast<std::size_t>(c.cutInstrument - 1));
    XmModule upTo = module;
    upTo.instruments.resize(static_cast<std::size_t>(c.cutInstrument));
    Bytes bytes = xmBytes(module);
    bytes.resize(c.insideHeader ? xmBytes(before).size() + 30 : xmBytes(upTo).size() - 1);
    writeBytes("cut.xm", bytes);

    const RunResult list = import({"--list", "cut.xm"});
    EXPECT_EQ(list.exitCode, 4) << list.output;
    EXPECT_NE(list.output.find("\nWARNING: cut.xm: " + c.line + "\n  01one.xi "), std::string::npos) << list.output;
    const RunResult r = import({"cut.xm", "out"});
    EXPECT_EQ(r.exitCode, 4) << r.output;
    std::vector<std::string> expected{"cut.ini"};
    std::string ini;
    for (int i = 1; i < c.cutInstrument; ++i) {
        const xibuild::Instrument& in = module.instruments[static_cast<std::size_t>(i - 1)];
        const std::string name = "0" + std::to_string(i) + in.name + ".xi";
        expected.push_back(name);
        ini += std::to_string(i) + " " + name + "\r\n";
        // From offset 66 on, the XI is the instrument's own.
        const Bytes xi = readFile(at("out/" + name));
        const Bytes direct = xibuild::build(in);
        ASSERT_EQ(xi.size(), direct.size()) << name;
        EXPECT_EQ(slice(xi, 66, xi.size() - 66), slice(direct, 66, direct.size() - 66)) << name;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn("out"), expected);
    EXPECT_TRUE(readText("out/cut.ini").ends_with("Midi bank=1\r\n" + ini)) << readText("out/cut.ini");
}

const CutCase cutCases[] = {
    {"InsideTheHeaderOfInstrument2", 2, true,
     "the file ends inside the header of instrument 2: instrument 2 and the 1 after it are lost"},
    {"InsideTheHeaderOfTheLastInstrument", 3, true, "the file ends inside the header of instrument 3: instrument 3 is lost"},
    {"InsideTheDataOfInstrument2", 2, false,
     "the file ends inside the data of sample 1 of instrument 2: instrument 2 and the 1 after it are lost"},
};

INSTANTIATE_TEST_SUITE_P(Table, ImportCutXmTest, ::testing::ValuesIn(cutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ModPlug's 4-bit packing: a delta table, then two indices a byte. The
// decoded sample is the one libxmp decodes, and the plain sample after it
// is read from where the packed one really ends.
TEST_F(ImportTest, AdpcmPackedSamplesDecodedAsLibxmpDecodesThem) {
    // 37 values (an odd count: the last byte holds one index) of 9 different steps.
    const int steps[] = {0, 12, 12, -5, 30, -7, -7, 1, -40, 9, 22};
    std::vector<std::uint8_t> packedValues;
    int value = 0;
    for (int i = 0; i < 37; ++i) {
        value += steps[i % 11];
        packedValues.push_back(static_cast<std::uint8_t>(value));
    }
    xibuild::Instrument in = oneSampleInstrument("packed", packedValues);
    in.samples[0].reserved = 0xAD;
    xibuild::Sample plain;
    plain.data = xibuild::deltas8(ramp(25, 9));
    in.samples.push_back(plain);
    xibuild::mapNotes(in, 49, 96, 1);
    XmModule module;
    module.instruments = {in, oneSampleInstrument("after", ramp(10, 11))};
    const Bytes bytes = xmBytes(module);
    writeBytes("packed.xm", bytes);

    // libxmp's decoded samples, as 8-bit values.
    std::vector<std::vector<std::uint8_t>> decoded;
    {
        xmp_context c = xmp_create_context();
        ASSERT_EQ(xmp_load_module_from_memory(c, bytes.data(), static_cast<long>(bytes.size())), 0);
        xmp_module_info info{};
        xmp_get_module_info(c, &info);
        for (int s = 0; s < info.mod->smp; ++s)
            decoded.emplace_back(info.mod->xxs[s].data, info.mod->xxs[s].data + info.mod->xxs[s].len);
        xmp_release_module(c);
        xmp_free_context(c);
    }
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(decoded[0], packedValues);  // the module is packed as ModPlug packs

    const RunResult list = import({"--list", "packed.xm"});
    ASSERT_EQ(list.exitCode, 0) << list.output;
    EXPECT_EQ(notesOf(list.output, "01packed.xi"),
              (std::vector<std::string>{"sample 1 packed (ADPCM) in the module: decoded into 8-bit data"}))
        << list.output;
    EXPECT_EQ(notesOf(list.output, "02after.xi"), std::vector<std::string>{}) << list.output;
    const RunResult r = import({"packed.xm", "out"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const Bytes xi = readFile(at("out/01packed.xi"));
    ASSERT_EQ(le16(xi, 296), 2);
    EXPECT_EQ(le32(xi, 298), 37u);
    EXPECT_EQ(xi[298 + 17], 0) << "no longer marked packed";
    EXPECT_EQ(slice(xi, 378, 37), xibuild::deltas8(decoded[0]));
    EXPECT_EQ(slice(xi, 378 + 37, 25), xibuild::deltas8(decoded[1]));
    EXPECT_EQ(xi.size(), 378u + 37 + 25);
    const Bytes after = readFile(at("out/02after.xi"));
    EXPECT_EQ(slice(after, 338, 10), xibuild::deltas8(decoded[2]));
}

// A 15-sample Soundtracker module whose last sample's data the file lacks,
// in whole or in part, gives what is there; a line names what is lost.
struct MissingSampleCase {
    const char* name;
    std::size_t missing;  // bytes cut off the end
    std::string line;
    std::vector<std::string> files;
};

class ImportSoundtrackerTest : public ImportTest, public ::testing::WithParamInterface<MissingSampleCase> {};

TEST_P(ImportSoundtrackerTest, TakesTheSamplesThatAreThere) {
    const MissingSampleCase& c = GetParam();
    PlainSample one;
    one.name = "one";
    for (int i = 0; i < 100; ++i) one.values.push_back(static_cast<std::int8_t>(i * 3));
    PlainSample two;
    two.name = "two";
    for (int i = 0; i < 60; ++i) two.values.push_back(static_cast<std::int8_t>(i * 5 + 1));
    Bytes bytes = soundtrackerBytes("short", {one, two});
    bytes.resize(bytes.size() - c.missing);
    writeBytes("short.mod", bytes);
    const RunResult r = import({"short.mod", "out"});
    EXPECT_EQ(r.exitCode, 4) << r.output;
    EXPECT_NE(r.output.find("\nWARNING: short.mod: " + c.line + "\n"), std::string::npos) << r.output;
    EXPECT_EQ(namesIn("out"), c.files);
    const Bytes xi = readFile(at("out/01one.xi"));
    EXPECT_EQ(slice(xi, 338, xi.size() - 338), xibuild::deltas8(std::vector<std::uint8_t>(one.values.begin(), one.values.end())));
    if (c.missing < two.values.size()) {
        const Bytes part = readFile(at("out/02two.xi"));
        const std::vector<std::uint8_t> there(two.values.begin(), two.values.end() - static_cast<std::ptrdiff_t>(c.missing));
        EXPECT_EQ(slice(part, 338, part.size() - 338), xibuild::deltas8(there));
    }
}

const MissingSampleCase missingSampleCases[] = {
    {"LastSampleMissing", 60, "the file ends before the data of sample 2: its 60 bytes are lost", {"01one.xi", "short.ini"}},
    {"LastSampleCutShort", 20, "the file ends inside the data of sample 2: 40 of its 60 bytes are there, the rest is lost",
     {"01one.xi", "02two.xi", "short.ini"}},
};

INSTANTIATE_TEST_SUITE_P(Table, ImportSoundtrackerTest, ::testing::ValuesIn(missingSampleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The note map of an instrument through libxmp. A key mapped to no sample
// gets an empty slot below 16 (silent in the bank, and no tracker clamps it
// onto a sample); with all 16 slots in use, the nearest key's sample, said.
// Keys outside the 96 notes play the edge note's sample in the bank: said
// only where that is not their own.
struct KeyMapCase {
    const char* name;
    std::function<Bytes()> module;
    std::vector<std::uint8_t> map;  // the XI's 96 entries
    std::vector<std::string> notes;
};

class ImportKeyMapTest : public ImportTest, public ::testing::WithParamInterface<KeyMapCase> {};

TEST_P(ImportKeyMapTest, MapAndNotes) {
    const KeyMapCase& c = GetParam();
    writeBytes("keys.bin", c.module());
    const RunResult r = import({"--list", "keys.bin"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(notesOf(r.output, "01"), c.notes) << r.output;
    ASSERT_EQ(import({"keys.bin", "out"}).exitCode, 0);
    const std::vector<std::string> files = namesIn("out");
    ASSERT_EQ(files.size(), 2u);
    const Bytes xi = readFile(at("out/" + files.front()));
    EXPECT_EQ(slice(xi, 66, 96), c.map);
}

std::vector<PlainSample> shortSamples(int count) {
    std::vector<PlainSample> samples;
    for (int s = 0; s < count; ++s) {
        PlainSample p;
        p.name = "s" + std::to_string(s + 1);
        p.values.assign(8, static_cast<std::int8_t>(s));
        samples.push_back(p);
    }
    return samples;
}

// An IT instrument of `samples` samples whose key k plays sample keySample(k) (1-based, 0 none).
Bytes itKeys(int samples, const std::function<int(int)>& keySample) {
    ItInstrument in;
    in.name = "keys";
    for (int key = 0; key < 120; ++key) in.keySample[static_cast<std::size_t>(key)] = static_cast<std::uint8_t>(keySample(key));
    return itInstrumentBytes("keys", shortSamples(samples), {in});
}

// Entries for notes 1 to 96 from ranges of (first note, last note, entry).
std::vector<std::uint8_t> mapOf(const std::vector<std::array<int, 3>>& ranges) {
    std::vector<std::uint8_t> map(96, 0xEE);
    for (const auto& [first, last, entry] : ranges)
        for (int n = first; n <= last; ++n) map[static_cast<std::size_t>(n - 1)] = static_cast<std::uint8_t>(entry);
    return map;
}

const KeyMapCase keyMapCases[] = {
    // Keys 12 to 47 sample 1, 48 to 59 sample 2, the rest none: notes 49 to 96 get slot 3, which is empty.
    {"UnmappedKeysGetAnEmptySlot", [] { return itKeys(2, [](int k) { return k >= 12 && k < 48 ? 1 : k >= 48 && k < 60 ? 2 : 0; }); },
     mapOf({{1, 36, 0}, {37, 48, 1}, {49, 96, 2}}), {}},
    // Keys 12 to 27 samples 1 to 16, the rest none: notes 17 to 96 take key 27's sample 16.
    {"SixteenSamplesUnmappedKeysNearest",
     [] { return itKeys(16, [](int k) { return k >= 12 && k < 28 ? k - 11 : 0; }); },
     [] {
         std::vector<std::array<int, 3>> ranges;
         for (int n = 1; n <= 16; ++n) ranges.push_back({n, n, n - 1});
         ranges.push_back({17, 96, 15});
         return mapOf(ranges);
     }(),
     {"keys 28 to 107 play no sample in the module: with all 16 sample slots of the XI in use, they play the nearest "
      "key's sample, where the module leaves them silent"}},
    // Every key plays the one sample: the keys outside the 96 notes play it in the bank too.
    {"ModKeysOutsideTheNotesPlayTheirOwnSample",
     [] {
         PlainSample s;
         s.name = "bass";
         s.values.assign(64, 10);
         return modBytes("edge", s);
     },
     mapOf({{1, 96, 0}}), {}},
    // libxmp orders an IT instrument's samples as its keyboard first names them: sample 2 is the XI's first.
    {"ItKeysBelowTheNotesPlayAnotherSample", [] { return itKeys(2, [](int k) { return k < 12 ? 2 : 1; }); },
     mapOf({{1, 96, 1}}),
     {"keys 0 to 11 lie below the XI's 96 notes (keys 12 to 107): they play what key 12 plays, not their own sample"}},
    {"ItOneKeyAboveTheNotesPlaysAnotherSample", [] { return itKeys(2, [](int k) { return k == 110 ? 2 : 1; }); },
     mapOf({{1, 96, 0}}),
     {"key 110 lies above the XI's 96 notes (keys 12 to 107): it plays what key 107 plays, not its own sample"}},
};

INSTANTIATE_TEST_SUITE_P(Table, ImportKeyMapTest, ::testing::ValuesIn(keyMapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The instrument number stays readable before a name that begins with a
// digit, in the listing and the configuration file, and the converter takes the names.
TEST_F(ImportTest, ANameStartingWithADigitIsKeptApartFromTheNumber) {
    XmModule module;
    xibuild::Instrument empty;
    empty.name = "empty";
    module.instruments = {oneSampleInstrument("1 4 2", ramp(8, 1)), empty, empty, oneSampleInstrument("1,2. EDx", ramp(8, 2))};
    writeBytes("digits.xm", xmBytes(module));
    const RunResult list = import({"--list", "digits.xm"});
    ASSERT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("\n  01_142.xi      1  \"1 4 2\" "), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("\n  04_12edx.xi    4  \"1,2. EDx\" "), std::string::npos) << list.output;
    const RunResult r = import({"digits.xm", "out"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(namesIn("out"), (std::vector<std::string>{"01_142.xi", "04_12edx.xi", "digits.ini"}));
    EXPECT_TRUE(readText("out/digits.ini").ends_with("Midi bank=1\r\n1 01_142.xi\r\n2 04_12edx.xi\r\n")) << readText("out/digits.ini");
    const RunResult c = runFenwaro(dir.path(), {"out/digits.ini", "digits"});
    EXPECT_EQ(c.exitCode, 0) << c.output;
    EXPECT_TRUE(fileExists(at("digits.fff")));
}

void writeWav(const std::string& path, int format, int channels, const std::vector<double>& interleaved,
              const SF_INSTRUMENT* instrument) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    if (instrument) sf_command(f, SFC_SET_INSTRUMENT, const_cast<SF_INSTRUMENT*>(instrument), sizeof *instrument);
    sf_writef_double(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels)));
    sf_close(f);
}

std::vector<double> sine(std::size_t frames, double period, double amplitude) {
    std::vector<double> v;
    for (std::size_t i = 0; i < frames; ++i) v.push_back(amplitude * std::sin(2 * pi * static_cast<double>(i) / period));
    return v;
}

class ImportPlayTest : public PlaybackTest {};

// A sine of 441 Hz recorded at 44,100 Hz with root key 69 plays at 441 Hz at key 69.
TEST_F(ImportPlayTest, ARecordingPlaysAtItsOwnPitchAtItsRootKey) {
    SF_INSTRUMENT instrument{};
    instrument.basenote = 69;
    instrument.velocity_hi = 127;
    instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    instrument.loops[0].start = 0;
    instrument.loops[0].end = 44100;
    writeWav(at("sine.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, sine(44100, 100, 0.5), &instrument);
    const RunResult r = runProgram(FENWARO_IMPORT_BINARY, dir.path(), {"sine.wav", "banks"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const RunResult c = runFenwaro(dir.path(), {"banks/sine.ini", "sine"});
    ASSERT_EQ(c.exitCode, 0) << c.output;
    const RunResult p = runProgram(FENWARO_PLAY_BINARY, dir.path(), {"sine.fff", "out.wav", "-p", "1", "-k", "69", "-d", "1", "-r", "0"});
    ASSERT_EQ(p.exitCode, 0) << p.output;
    const std::vector<float> left = leftChannelOfWav(at("out.wav"));
    const double hz = zeroCrossingFrequency(left, 1000, left.size() - 1000);
    EXPECT_LT(std::fabs(centsBetween(hz, 441.0)), 1.0) << hz;
}

// Recordings: 8-bit stays 8-bit, stereo is averaged, a 24-bit peak is scaled to fit.
TEST_F(ImportTest, RecordingDepthsAndChannels) {
    writeWav(at("eight.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, {0.0, 0.5, -0.5, 0.25}, nullptr);
    writeWav(at("two.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, {0.5, 0.25, -0.5, 0.0}, nullptr);
    writeWav(at("deep.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, {0.0, 0.99999988, -1.0}, nullptr);
    const RunResult r = import({"eight.wav", "two.wav", "deep.wav", "--root-key", "60", "out"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const Bytes eight = readFile(at("out/01eight.xi"));
    EXPECT_EQ(eight[298 + 14], 0x00);
    EXPECT_EQ(slice(eight, 338, 4), xibuild::deltas8({0, 64, 0xC0, 32}));
    const Bytes two = readFile(at("out/01two.xi"));
    EXPECT_EQ(two[298 + 14], 0x10);
    EXPECT_EQ(slice(two, 338, 4), xibuild::deltas16({12288, static_cast<std::uint16_t>(-8192)}));
    const Bytes deep = readFile(at("out/01deep.xi"));
    // -1.0 is the peak: scaled to -32767, and 0.99999988 with it to 32767.
    EXPECT_EQ(slice(deep, 338, 6), xibuild::deltas16({0, 32767, static_cast<std::uint16_t>(-32767)}));
    EXPECT_NE(r.output.find("2 channels averaged into one"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("peak scaled by"), std::string::npos) << r.output;
    EXPECT_EQ(readText("out/eight.ini"), "; made by fenwaro-import\r\nBank text=eight\r\nXI directory=out\r\nMidi bank=1\r\n"
                                         "1 01eight.xi\r\n2 01two.xi\r\n3 01deep.xi\r\n");
}

TEST_F(ImportTest, ProgramsPickedAndCountedFromTheFirstAskedFor) {
    XmModule module;
    for (int i = 0; i < 12; ++i) {
        xibuild::Instrument in;
        in.name = "i" + std::to_string(i + 1);
        xibuild::Sample s;
        s.data = {1};
        in.samples = {s};
        module.instruments.push_back(in);
    }
    writeBytes("many.xm", xmBytes(module));
    RunResult r = import({"many.xm", "--programs", "2,5,9", "--first-program", "10", "a"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(readText("a/many.ini").ends_with("Midi bank=1\r\n10 02i2.xi\r\n11 05i5.xi\r\n12 09i9.xi\r\n"));
    r = import({"many.xm", "--first-program", "120", "b"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(readText("b/many.ini").ends_with("127 08i8.xi\r\n128 09i9.xi\r\n")) << readText("b/many.ini");
    EXPECT_NE(r.output.find("NOTE: only 128 programs: left out many.xm 10, many.xm 11, many.xm 12"), std::string::npos)
        << r.output;
}

TEST_F(ImportTest, AsksBeforeReplacingAFile) {
    const XmModule module = tinyModule({"x"});
    writeBytes("s.xm", xmBytes(module));
    fs::create_directories(at("out"));
    writeText(at("out/s.ini"), "old");
    RunResult r = import({"s.xm", "out"}, "n");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output.substr(r.output.find("File ")), "File out/s.ini already exists, overwrite (y/n) ? \nNothing written.\n");
    EXPECT_EQ(readText("out/s.ini"), "old");
    EXPECT_EQ(namesIn("out"), (std::vector<std::string>{"s.ini"}));
    r = import({"s.xm", "out"});  // the end of input is a no
    EXPECT_EQ(r.exitCode, 3);
    // The answer is a line: "xy" is neither yes nor no, and the question comes once more.
    const std::string ask = "File out/s.ini already exists, overwrite (y/n) ? \n";
    r = import({"s.xm", "out"}, "xy\n");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output.substr(r.output.find("File ")), ask + ask + "Nothing written.\n");
    EXPECT_EQ(readText("out/s.ini"), "old");
    r = import({"s.xm", "out"}, "xy\n y \n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.substr(r.output.find("File "), 2 * ask.size() + 6), ask + ask + "Wrote ");
    EXPECT_NE(readText("out/s.ini"), "old");
    r = import({"s.xm", "out", "--force"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("overwrite"), std::string::npos);
}

// Every file of the set that is there already counts for one question,
// answered by a line: "y" and its line end are one answer, as `echo y |` gives it.
TEST_F(ImportTest, AsksOnceForEveryFileItWouldReplace) {
    const XmModule module = tinyModule({"a", "b", "c", "d", "e"});
    writeBytes("five.xm", xmBytes(module));
    const std::vector<std::string> written{"01a.xi", "02b.xi", "03c.xi", "04d.xi", "05e.xi", "five.ini"};
    ASSERT_EQ(import({"five.xm", "out"}).exitCode, 0);
    ASSERT_EQ(namesIn("out"), written);

    const std::string ask =
        "5 files already exist (out/01a.xi, out/03c.xi, out/04d.xi and 2 more), overwrite them (y/n) ? \n";
    const struct {
        const char* input;
        std::string afterPlan;
        int exitCode;
    } table[] = {
        {"n\n", ask + "Nothing written.\n", 3},
        {"", ask + "Nothing written.\n", 3},
        {"No\n", ask + "Nothing written.\n", 3},
        {"perhaps\n", ask + ask + "Nothing written.\n", 3},
        {"y\n", ask + "Wrote 5 XI files and out/five.ini; make the bank with:\n  fenwaro out/five.ini out/five\n", 0},
        {"perhaps\nYES\n", ask + ask + "Wrote 5 XI files and out/five.ini; make the bank with:\n  fenwaro out/five.ini out/five\n", 0},
    };
    for (const auto& c : table) {
        fs::remove(at("out/02b.xi"));
        for (const char* name : {"01a.xi", "03c.xi", "04d.xi", "05e.xi", "five.ini"}) writeText(at(std::string("out/") + name), "old");
        const RunResult r = import({"five.xm", "out"}, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.input << r.output;
        const std::size_t question = r.output.find(" files already exist");
        ASSERT_NE(question, std::string::npos) << r.output;
        EXPECT_EQ(r.output.substr(question - 1), c.afterPlan) << c.input;
        if (c.exitCode == 0) {
            EXPECT_EQ(namesIn("out"), written);
            EXPECT_NE(readText("out/01a.xi"), "old");
            EXPECT_NE(readText("out/five.ini"), "old");
        } else {
            EXPECT_EQ(readText("out/01a.xi"), "old") << c.input;
            EXPECT_FALSE(fs::exists(at("out/02b.xi"))) << c.input;
        }
    }
}

// The suggested bank name is one the converter takes as it is: at most eight
// letters and digits, so no shortening note follows.
TEST_F(ImportTest, SuggestsABankNameTheConverterNeedNotShorten) {
    const XmModule module = tinyModule({"x"});
    writeBytes("libxmp_libxmp_ArpSlide.xm", xmBytes(module));
    const RunResult r = import({"libxmp_libxmp_ArpSlide.xm", "banks/song"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string command = "fenwaro banks/song/libxmp_libxmp_ArpSlide.ini banks/song/libxmpli";
    EXPECT_TRUE(r.output.ends_with("make the bank with:\n  " + command + "\n")) << r.output;
    const RunResult c = runFenwaro(dir.path(), {"banks/song/libxmp_libxmp_ArpSlide.ini", "banks/song/libxmpli"});
    ASSERT_EQ(c.exitCode, 0) << c.output;
    EXPECT_EQ(c.output.find("NOTE: "), std::string::npos) << c.output;
    EXPECT_TRUE(fileExists(at("banks/song/libxmpli.fff")));
}

TEST(ImportNames, BankBaseNameNeedsNoShortening) {
    const std::pair<const char*, const char*> table[] = {
        {"song", "song"},           {"libxmp_libxmp_ArpSlide", "libxmpli"}, {"My Song.v2", "mysongv2"},
        {"_-_", "bank"},            {"", "bank"},                           {"CON", "bank"},
        {"Ärger", "rger"},          {"12345678901", "12345678"},
    };
    for (const auto& [name, expected] : table) EXPECT_EQ(fenwaro::bankBaseName(name), expected) << name;
}

struct BadImport {
    const char* name;
    std::function<Bytes()> file;
    std::vector<std::string> args;
    int exitCode;
    std::string line;
};

void PrintTo(const BadImport& c, std::ostream* os) { *os << c.name; }

class ImportBadInputTest : public ImportTest, public ::testing::WithParamInterface<BadImport> {};

Bytes textFile() {
    std::string t;
    for (int i = 0; i < 100; ++i) t += "This is a plain text file and no module, line " + std::to_string(i) + "\r\n";
    return Bytes(t.begin(), t.end());
}

// Looks like a 15-sample Soundtracker module to a guessing loader: names
// and volumes that no module has.
Bytes junkSoundtracker() {
    Bytes b(600 + 1024 + 200, 0xC3);
    b[470] = 1;
    for (std::size_t i = 472; i < 600; ++i) b[i] = 0;
    return b;
}

// A sound Soundtracker header and pattern, but none of its sample's data.
Bytes soundtrackerWithoutData() {
    PlainSample s;
    s.values.assign(100, 5);
    Bytes b = soundtrackerBytes("nothing", {s});
    b.resize(b.size() - 100);
    return b;
}

Bytes cutXm() {
    XmModule module;
    module.instruments = {fullInstrument()};
    Bytes b = xmBytes(module);
    b.resize(b.size() - 10);
    return b;
}

Bytes silentXm() {
    XmModule module;
    xibuild::Instrument in;
    in.name = "nothing";
    module.instruments = {in, in};
    return xmBytes(module);
}

const BadImport badImports[] = {
    {"TextFile", textFile, {"in.bin", "out"}, 2,
     "fenwaro-import: in.bin is neither a module, a recording nor a SoundFont that fenwaro-import can read\n"},
    {"GuessedSoundtracker", junkSoundtracker, {"in.bin", "out"}, 2,
     "fenwaro-import: in.bin is neither a module, a recording nor a SoundFont that fenwaro-import can read\n"},
    {"SoundtrackerWithoutSampleData", soundtrackerWithoutData, {"in.bin", "out"}, 2,
     "fenwaro-import: in.bin is neither a module, a recording nor a SoundFont that fenwaro-import can read\n"},
    {"XmCutShort", cutXm, {"in.bin", "out"}, 2,
     "fenwaro-import: in.bin: the file ends inside the data of sample 2 of instrument 1, the module is damaged\n"},
    {"NoSamples", silentXm, {"in.bin", "out"}, 2, "fenwaro-import: in.bin: the module has no instrument with sample data\n"},
    {"MissingFile", nullptr, {"none.xm", "out"}, 1, "fenwaro-import: none.xm: no such file\n"},
    {"InputIsADirectory", nullptr, {"xi", "out"}, 1, "fenwaro-import: xi is a directory, not a module, a recording or a SoundFont\n"},
    {"OutdirWithSpace", silentXm, {"in.bin", "my banks"}, 3,
     "fenwaro-import: OUTDIR \"my banks\" holds a space; the converter reads its XI directory only up to the first "
     "space, so choose a directory without one\nusage: fenwaro-import [options] FILE... OUTDIR\n"},
    {"NoOutdir", silentXm, {"in.bin"}, 3, "fenwaro-import: no OUTDIR given\nusage: fenwaro-import [options] FILE... OUTDIR\n"},
    {"BadRootKey", silentXm, {"--root-key", "200", "in.bin", "out"}, 3,
     "fenwaro-import: --root-key \"200\" is not a whole number from 0 to 127\nusage: fenwaro-import [options] FILE... OUTDIR\n"},
};

TEST_P(ImportBadInputTest, OneLineAndNoFileLeft) {
    const BadImport& c = GetParam();
    if (c.file) writeBytes("in.bin", c.file());
    const RunResult r = import(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_EQ(r.output, c.line);
    EXPECT_TRUE(namesIn("out").empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ImportBadInputTest, ::testing::ValuesIn(badImports),
                         [](const auto& info) { return std::string(info.param.name); });

// A second input file's good instruments are not written when the first fails... and the other way round.
TEST_F(ImportTest, ABadSecondFileLeavesNoXiOfTheFirst) {
    XmModule module;
    module.instruments = {fullInstrument()};
    writeBytes("good.xm", xmBytes(module));
    writeBytes("bad.bin", textFile());
    const RunResult r = import({"good.xm", "bad.bin", "out"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(namesIn("out").empty());
}

TEST_F(ImportTest, HelpAndVersion) {
    const RunResult version = import({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "fenwaro-import 1.0\n" + licenceNotice);
    const RunResult shortVersion = import({"-V"});
    EXPECT_EQ(shortVersion.exitCode, 0);
    EXPECT_EQ(shortVersion.output, version.output);
    const RunResult help = import({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.starts_with("usage: fenwaro-import [options] FILE... OUTDIR\n")) << help.output;
    EXPECT_NE(help.output.find("\n  4  the result lacks part of its input: "), std::string::npos) << help.output;
}

struct NameCase {
    int number;
    const char* name;
    const char* expected;
};

TEST(ImportNames, DosSafeAndUnique) {
    std::set<std::string> taken;
    const NameCase cases[] = {
        {1, "Grand Piano!", "01grandp.xi"}, {1, "grand piano 2", "01grand2.xi"}, {1, "GRAND", "01grand.xi"},
        {100, "Bass", "100bass.xi"},        {7, "../..\\C:CON", "07ccon.xi"},   {9, "", "09.xi"},
        {9, "\x01\x02", "09_2.xi"},      {1, "1 4 2", "01_142.xi"},         {4, "1,2. EDx", "04_12edx.xi"},
        {4, "1,2 edx", "04_12ed2.xi"},    {100, "7 up", "100_7up.xi"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(fenwaro::xiFileName(c.number, c.name, taken), c.expected) << c.name;
    for (const char* device : {"CON", "con.xi", "Nul", "COM1", "lpt9.xi", "AUX", "PRN", "CLOCK$"})
        EXPECT_TRUE(fenwaro::isReservedDosName(device)) << device;
    for (const char* plain : {"console", "com", "com10", "01con"}) EXPECT_FALSE(fenwaro::isReservedDosName(plain)) << plain;
    for (const char* bad : {"../x.xi", "c:x.xi", "con.xi", "toolongname.xi", "a b.xi", "noext"})
        EXPECT_FALSE(fenwaro::isSafeFileName(bad)) << bad;
    for (const char* good : {"01piano.xi", "01_142.xi", "100_7up.xi"}) EXPECT_TRUE(fenwaro::isSafeFileName(good)) << good;
    EXPECT_FALSE(fenwaro::isSafeFileName("01_142.x_"));
}

// A drum's file begins with a 'k', so that it cannot be taken for a program's,
// and is otherwise made as an instrument's is, within the same eight characters.
TEST(ImportNames, DrumKeysAfterAK) {
    std::set<std::string> taken;
    EXPECT_EQ(fenwaro::xiFileName(1, "Piano", taken), "01piano.xi");
    const NameCase cases[] = {
        {1, "Piano", "k01piano.xi"},          {5, "Kick", "k05kick.xi"},         {36, "Bass Drum 1", "k36bassd.xi"},
        {36, "Bass Drum 2", "k36bass2.xi"},   {100, "Crash", "k100cras.xi"},     {38, "808 Snare", "k38_808s.xi"},
    };
    for (const NameCase& c : cases) {
        const std::string name = fenwaro::drumFileName(c.number, c.name, taken);
        EXPECT_EQ(name, c.expected) << c.name;
        EXPECT_TRUE(fenwaro::isSafeFileName(name)) << name;
    }
}

// Points on one line carry no shape: they go first; corners, the sustain
// point and both ends stay.
TEST(ImportEnvelope, ReducedToTwelveKeepingTheShape) {
    // A ramp from 0 to 60 over ticks 0 to 60 in 7 points, then corners.
    std::vector<std::pair<int, int>> points;
    for (int t = 0; t <= 60; t += 10) points.emplace_back(t, t);
    for (const auto& p : {std::pair{70, 20}, std::pair{80, 50}, std::pair{90, 10}, std::pair{100, 40}, std::pair{110, 5},
                          std::pair{120, 30}, std::pair{130, 0}, std::pair{140, 25}})
        points.push_back(p);
    ASSERT_EQ(points.size(), 15u);
    const auto kept = fenwaro::reduceEnvelope(points, 12, {2});
    ASSERT_EQ(kept.size(), 12u);
    // Of the ramp's interior points 1 to 5, three are gone and the sustain point 2 stays.
    const std::vector<std::size_t> expected{0, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (std::size_t i : expected) EXPECT_NE(std::find(kept.begin(), kept.end(), i), kept.end()) << i;
    EXPECT_EQ(kept.front(), 0u);
    EXPECT_EQ(kept.back(), 14u);
    // 16 x 4 points shorten to 12 without dropping the ends.
    std::vector<std::pair<int, int>> many;
    for (int i = 0; i < 25; ++i) many.emplace_back(i * 4, (i % 2) * 64);
    const auto fewer = fenwaro::reduceEnvelope(many, 12, {});
    EXPECT_EQ(fewer.size(), 12u);
    EXPECT_EQ(fewer.front(), 0u);
    EXPECT_EQ(fewer.back(), 24u);
}

TEST(ImportTuning, RootKeyPlaysAtTheRecordingsRate) {
    for (const auto& [rate, key] : {std::pair{44100.0, 69}, std::pair{8363.0, 60}, std::pair{22050.0, 60}, std::pair{48000.0, 40},
                                    std::pair{11025.0, 96}}) {
        const fenwaro::Tuning t = fenwaro::tuningFor(rate, key);
        const double played = 8363.0 * std::pow(2.0, (key - 60 + t.relativeNote + t.finetune / 128.0) / 12.0);
        EXPECT_LT(std::fabs(centsBetween(played, rate)), 0.5) << rate << " " << key;
        EXPECT_FALSE(t.clamped);
    }
}

}  // namespace
