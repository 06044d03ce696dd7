// Malformed inputs of every kind, each run through the real binary, with the
// exact lines and exit code it must give.

#include <functional>

#include "cli_support.h"
#include "figures.h"

using namespace testing_support;

namespace {

Bytes truncated(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

xibuild::Instrument withSamples(std::size_t count, std::size_t bytes = 4, std::uint8_t type = 0) {
    xibuild::Instrument in;
    for (std::size_t i = 0; i < count; ++i) {
        xibuild::Sample s;
        s.data.assign(bytes, 1);
        s.type = type;
        in.samples.push_back(s);
    }
    return in;
}

xibuild::Instrument withEnvelope(std::vector<std::pair<std::uint16_t, std::uint16_t>> points, std::uint8_t sustain = 0,
                                 std::optional<std::uint8_t> count = {}) {
    xibuild::Instrument in = withSamples(1);
    in.volumeEnvelope = std::move(points);
    in.volumeSustainPoint = sustain;
    in.volumePointCount = count;
    in.volumeType = 1;
    return in;
}

// How far a run that finishes its bank gets before the lines of the case: the
// "Creating: " line, or the instrument's progress line too. A run that stops
// finds its stop before it creates anything, and prints the banner only.
enum class Reached { header, instrument };

struct BadInput {
    std::string what;
    std::string ini;                    // the whole configuration file
    std::function<Bytes()> xi;          // xi/bad.xi, when there is one
    std::string afterCreating;          // the lines after the "Creating: " line and the progress line
                                        // (after the banner, for a stop)
    int exitCode;
    Reached reached = Reached::instrument;
};

const std::string creating = "Creating: bank.fff  Midi Bank: 1 \"Test\"\n";
const std::string instrumentLine = "1 bad.xi\r\n";
const std::string missingData = "ERROR: Sample data is missing. \n      bad.xi won't be succesfully converted!\n";
const std::string silent = "NOTE: xi\\bad.xi: notes without a sample will be silent.\n";

std::string readFailure(const std::string& where) { return "ERROR: read failed: xi\\bad.xi: the file ends inside " + where + "\n"; }
std::string envelopeFault(const std::string& what) { return "ERROR: xi\\bad.xi: volume envelope " + what + "\n"; }
std::string iniFault(const std::string& what) { return "ERROR: ini file test.ini: " + what + ", check ini file!\n"; }

std::vector<BadInput> badInputs() {
    const std::string ini = defaultHeader + instrumentLine;
    const Bytes plain = xibuild::build(withSamples(1, 16));
    std::vector<BadInput> t = {
        {"empty XI file", ini, [] { return Bytes{}; }, "ERROR: bad.xi is corrupted!\n", 3},
        {"XI cut in its header block", ini, [=] { return truncated(plain, 273); }, "ERROR: bad.xi is corrupted!\n", 3},
        {"XI cut after its header block", ini, [=] { return truncated(plain, 274); }, readFailure("the sample count"), 1},
        {"XI cut inside its sample count", ini, [=] { return truncated(plain, 297); }, readFailure("the sample count"), 1},
        {"XI cut before its sample header", ini, [=] { return truncated(plain, 298); }, readFailure("the header of sample 1"), 1},
        {"XI cut inside the used header bytes", ini, [=] { return truncated(plain, 298 + 16); },
         readFailure("the header of sample 1"), 1},
        {"XI cut after the used header bytes", ini, [=] { return truncated(plain, 298 + 17); }, missingData, 3},
        {"XI cut inside 8-bit data", ini, [=] { return truncated(plain, 338 + 8); }, missingData, 3},
        // Completed with silence: a finished bank, whose lines say what is missing.
        {"XI cut inside 16-bit data", ini, [] { return truncated(xibuild::build(withSamples(1, 16, 0x10)), 338 + 8); },
         missingData, 0},
        {"no samples", ini, [] { return xibuild::build(withSamples(0)); }, silent, 0},
        {"255 samples", ini, [] { return xibuild::build(withSamples(255)); }, "", 0},
        {"256 samples", ini, [] { return xibuild::build(withSamples(256)); },
         "ERROR: xi\\bad.xi has 256 samples, more than the 255 an instrument can hold!\n", 2},
        {"huge sample length", ini, [] {
             xibuild::Instrument in = withSamples(1);
             in.samples[0].length = 0x7FFFFFFF;
             return xibuild::build(in);
         }, missingData, 3},
        {"negative sample length", ini, [] {
             xibuild::Instrument in = withSamples(2);
             in.samples[0].length = -1000;
             in.samples[0].loopLength = -1000;
             return xibuild::build(in);
         }, "", 0},
        {"loop outside the sample", ini, [] {
             xibuild::Instrument in = withSamples(1);
             in.samples[0].type = 0x02;
             in.samples[0].loopStart = 1000;
             in.samples[0].loopLength = -996;
             return xibuild::build(in);
         }, "", 0},
        {"map entries beyond the samples", ini, [] {
             xibuild::Instrument in = withSamples(2);
             xibuild::mapNotes(in, 10, 20, 200);
             return xibuild::build(in);
         }, silent, 0},
        {"envelope of 13 points", ini, [] { return xibuild::build(withEnvelope({{0, 0}, {1, 1}}, 0, 13)); },
         envelopeFault("has 13 points, not 1 to 12!"), 2},
        {"envelope on without points", ini, [] { return xibuild::build(withEnvelope({}, 0, 0)); },
         envelopeFault("has 0 points, not 1 to 12!"), 2},
        {"sustain point past the points", ini, [] { return xibuild::build(withEnvelope({{0, 0}, {1, 1}}, 5)); },
         envelopeFault("sustain point 5 is not one of its 2 points!"), 2},
        {"envelope ticks going backwards", ini, [] { return xibuild::build(withEnvelope({{9, 0}, {1, 1}})); },
         envelopeFault("point 1 lies before the point ahead of it!"), 2},
        {"envelope volume too large", ini, [] { return xibuild::build(withEnvelope({{0, 20000}, {1, 1}})); },
         envelopeFault("point 0 has the volume 20000, above 16448!"), 2},
        {"envelope of one point", ini, [] { return xibuild::build(withEnvelope({{0, 64}})); }, "", 0},
        // Read all the same, as the layout says, but the user hears of it.
        {"no XI identification", ini, [=] {
             Bytes b = plain;
             b[0] = 'e';
             return b;
         }, "WARNING: xi\\bad.xi does not begin with \"Extended Instrument: \": it is read as an XI instrument all the same.\n", 0},
        {"LF line ends", "Bank=Test\nD=xi\\ \nM=1\n1 bad.xi\n", [=] { return plain; }, "", 0},
        {"end-of-file mark", ini + "\x1A" "2 gone.xi\r\n", [=] { return plain; }, "", 0},
    };

    // Configuration files that stop before a value, or hold something other than a number.
    const std::string cuts[] = {"", "Bank", "Bank=Test\r\nXI dir", "Bank=Test\r\nXI dir=xi\\ here\r\nMidi bank"};
    const char* values[] = {"bank text", "bank text", "sample directory", "MIDI bank number"};
    for (std::size_t i = 0; i < 4; ++i) {
        t.push_back({"configuration cut before the \"=\" of the " + std::string(values[i]), cuts[i], {},
                     iniFault("the file ends before the \"=\" of the " + std::string(values[i])), 3, Reached::header});
    }
    t.push_back({"configuration cut after the last \"=\"", "Bank=Test\r\nXI dir=xi\\ here\r\nMidi bank=", {},
                 "ERROR: Midibank number out of range (1-256), check ini file!\n", 3, Reached::header});
    t.push_back({"bank that is not a number", "B=x\r\nD=xi\\ \r\nM=1x\r\n", {},
                 iniFault("MIDI bank number \"1x\" is not a whole number"), 3, Reached::header});
    t.push_back({"program that is not a number", defaultHeader + "one bad.xi\r\n", [=] { return plain; },
                 iniFault("program number \"one\" is not a whole number"), 3, Reached::header});
    t.push_back({"program with no name before the end", defaultHeader + "1", [=] { return plain; },
                 iniFault("the file ends before the space after program number 1"), 3, Reached::header});
    t.push_back({"missing XI file", defaultHeader + "1 gone.xi\r\n", {},
                 "ERROR: can't find file xi\\gone.xi\n       Check path and instrument names in ini-file\n"
                 "       File: gone.xi won't be converted!\n",
                 4, Reached::header});
    return t;
}

class BadInputTest : public CliTest {};

TEST_F(BadInputTest, EachGivesItsMessageAndExitCode) {
    std::size_t tried = 0;
    std::size_t finished = 0;
    for (const BadInput& c : badInputs()) {
        removeBank();
        std::filesystem::remove(at("xi/bad.xi"));
        writeText(at("test.ini"), c.ini);
        if (c.xi) xibuild::writeFile(at("xi/bad.xi"), c.xi());
        const RunResult r = run();
        const bool finishes = c.exitCode == 0 || c.exitCode == 4;
        std::string expected = banner;
        if (finishes) expected += creating;
        if (finishes && c.reached == Reached::instrument) expected += progress("bad.xi", 1);
        expected += c.afterCreating;
        if (c.exitCode == 0) expected += "Done: 1 instrument converted, no line skipped.\n";
        if (c.exitCode == 4) expected += "Done: 0 instruments converted, 1 line skipped (1 XI file missing).\n";
        EXPECT_EQ(r.output, expected) << c.what;
        // A stop leaves nothing behind: it was found before any file was created.
        if (!finishes) {
            EXPECT_FALSE(fileExists(at("bank.fff"))) << c.what;
            EXPECT_FALSE(fileExists(at("bank.dat"))) << c.what;
        }
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.signal, 0) << c.what;
        // A run that finished its bank (its section closed) left a consistent one.
        if (finishes && fileExists(at("bank.fff"))) {
            const Bytes bank = readFile(at("bank.fff"));
            if (bank.size() >= 8 && le32(bank, 4) != 0) {
                SCOPED_TRACE(c.what);
                expectConsistentBank("bank.fff");
                ++finished;
            }
        }
        ++tried;
    }
    reportFigure("bad input: " + std::to_string(tried) + " malformed inputs tried, each checked for its exact lines and exit code; " +
                 std::to_string(finished) + " of them gave a finished bank, which fenwaro-dump found consistent");
}

}  // namespace

namespace {

// A small file that claims huge 16-bit samples, named on several lines, fills
// no ".dat" file past its limit.
TEST_F(BadInputTest, HugeSampleClaimsStayWithinTheDatLimit) {
    xibuild::Instrument in = withSamples(255, 2, 0x10);
    for (auto& s : in.samples) s.length = 19'000'000;
    xibuild::writeFile(at("xi/bad.xi"), xibuild::build(in));
    writeIni(instrumentLine + "2 bad.xi\r\n3 bad.xi\r\n");
    const RunResult r = run();
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.signal, 0);
    // The map plays sample 1 only. The first line would complete it with
    // silence; on the second line it would pass the limit, and the run stops
    // before it writes anything.
    EXPECT_EQ(r.output, banner + missingData);
    EXPECT_FALSE(fileExists(at("bank.fff")));
    EXPECT_FALSE(fileExists(at("bank.dat")));

    // Named once, it is completed with silence within the limit.
    writeIni(instrumentLine);
    const RunResult once = run();
    EXPECT_EQ(once.exitCode, 0) << once.output;
    EXPECT_EQ(std::filesystem::file_size(at("bank.dat")), 5u + 19'000'000 + 8);
}

}  // namespace
