/*
 * Runs tables of small ini texts through the reader, first the three header values, then the
 * instrument lines, and ends with the mapping of DOS paths onto host paths. A table row becomes a
 * file in the fixture's temporary directory, is opened as the state's ini file and is read; the
 * test then compares the state and the printed text with the row. The header has to be read before
 * an instrument line, because both come from the same open file and reading goes on where it
 * stopped. A run that gives up throws Stop, which the tests catch and match with the row.
 */
#include <gtest/gtest.h>

#include "config/config_reader.h"
#include "host/paths.h"
#include "test_support.h"

using namespace fenwaro;
using namespace testing_support;

namespace {

// The expected bank number counts from 0, so "Midi bank=256" is 255 here. In a row that stops, the
// test returns before it compares the bank text and the directory.
struct HeaderCase {
    const char* what;
    std::string ini;
    std::string bankText;
    std::string sampleDirectory;
    int bankNumber;       // -1: the run stops
    std::string message;  // the line printed when it stops
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HeaderCase; without it a failing row would be shown as raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.what;
}

const std::string bankRange = "ERROR: Midibank number out of range (1-256), check ini file!\n";

class ConfigHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ConfigHeaderTest, ReadsTheThreeValues) {
    const HeaderCase& c = GetParam();
    StateFixture f;
    writeText(f.dir / "test.ini", c.ini);
    f.state.iniFile = TextFile::open(f.files, f.dir / "test.ini", "test.ini");
    bool stopped = false;
    try {
        readConfigurationHeader(f.state);
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.exitCode(), exitStoppedWithoutResult);
        stopped = true;
    }
    // Compared for both outcomes: a row that succeeds has an empty message, so reading a good
    // header must print nothing.
    EXPECT_EQ(f.output(), c.message);
    if (c.bankNumber < 0) {
        EXPECT_TRUE(stopped);
        return;
    }
    ASSERT_FALSE(stopped);
    EXPECT_EQ(f.state.bankText, c.bankText);
    EXPECT_EQ(f.state.sampleDirectory, c.sampleDirectory);
    EXPECT_EQ(f.state.bankNumber, c.bankNumber);
}

// Values are found by their "=", not by the words before it: in "Name=a=b" the first line gives
// the bank text, "B=x" the directory and "D=y" the bank number, hence the complaint about "y". The
// bank text runs to the end of its line and is cut at 255 characters; a directory ends at the
// first space and gets a backslash unless it is empty or ends in a slash of either kind. The
// literal after \x1A is split because the D would otherwise count as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigHeaderTest,
    ::testing::Values(
        HeaderCase{"example", "Bank=Demo bank\r\nXI directory=C:\\XI\\ XI files are here\r\nMidi bank=1\r\n1 a.xi\r\n",
                   "Demo bank", "C:\\XI\\", 0, ""},
        HeaderCase{"spaces and comments", "; a comment\r\n\r\nBank= Demo \r\nDir=C:\\XI \r\nMidi bank=256\r\n",
                   " Demo ", "C:\\XI\\", 255, ""},
        // An empty value is the current directory, not the root.
        HeaderCase{"directory starting with a space", "B=x\r\nD= C:\\XI\\\r\nM=2", "x", "", 1, ""},
        HeaderCase{"empty directory", "B=x\r\nD=\r\nM=2", "x", "", 1, ""},
        HeaderCase{"directory without a space", "B=x\r\nD=xi/inst\r\nM=2", "x", "xi/inst\\", 1, ""},
        HeaderCase{"directory ending in a slash", "B=x\r\nD=xi/ here\r\nM=2", "x", "xi/", 1, ""},
        HeaderCase{"bank number on a later line", "B=x\r\nD=y \r\nM=\r\n\r\n  \t7\r\n", "x", "y\\", 6, ""},
        HeaderCase{"line feeds alone", "B=Linux\nD=xi\\ \nM=3\n", "Linux", "xi\\", 2, ""},
        HeaderCase{"empty bank text", "B=\r\nD=y \r\nM=1", "", "y\\", 0, ""},
        HeaderCase{"long bank text", "B=" + std::string(300, 'q') + "\r\nD=y \r\nM=1", std::string(255, 'q'), "y\\", 0,
                   ""},
        HeaderCase{"bank 0", "B=x\r\nD=y \r\nM=0", "", "", -1, bankRange},
        HeaderCase{"bank 257", "B=x\r\nD=y \r\nM=257", "", "", -1, bankRange},
        HeaderCase{"bank -1", "B=x\r\nD=y \r\nM=-1", "", "", -1, bankRange},
        HeaderCase{"huge bank", "B=x\r\nD=y \r\nM=99999999999999999999999", "", "", -1, bankRange},
        HeaderCase{"no bank number at all", "B=x\r\nD=y \r\nM=", "", "", -1, bankRange},
        HeaderCase{"bank not a number", "B=x\r\nD=y \r\nM=one", "", "", -1,
                   "ERROR: ini file test.ini: MIDI bank number \"one\" is not a whole number, check ini file!\n"},
        HeaderCase{"text after the bank", "B=x\r\nD=y \r\nM=1 ; main bank\r\n", "", "", -1,
                   "ERROR: ini file test.ini: unexpected text \"; main bank\" after the MIDI bank number, check ini "
                   "file!\n"},
        HeaderCase{"an extra = shifts the values", "Name=a=b\r\nB=x\r\nD=y \r\nM=1", "", "", -1,
                   "ERROR: ini file test.ini: MIDI bank number \"y\" is not a whole number, check ini file!\n"},
        HeaderCase{"ends before the third =", "B=x\r\nD=y \r\n", "", "", -1,
                   "ERROR: ini file test.ini: the file ends before the \"=\" of the MIDI bank number, check ini "
                   "file!\n"},
        HeaderCase{"end-of-file mark before the second =", "B=x\r\n\x1A" "D=y \r\nM=1", "", "", -1,
                   "ERROR: ini file test.ini: the file ends before the \"=\" of the sample directory, check ini "
                   "file!\n"},
        HeaderCase{"empty file", "", "", "", -1,
                   "ERROR: ini file test.ini: the file ends before the \"=\" of the bank text, check ini file!\n"}));

// Instrument lines: a program 1 to 128 is programNumber 0 to 127, a drum
// key k ("K36", "k0") is programNumber 128 + k; the last line of `lines` is
// the one whose result is checked.
struct LineCase {
    const char* lines;
    int programNumber;    // -1: the run stops; -2: the line is skipped
    std::string message;  // what the last line prints
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.lines; }

class InstrumentLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(InstrumentLineTest, ReadsProgramOrDrumKey) {
    const LineCase& c = GetParam();
    StateFixture f;
    writeText(f.dir / "a.xi", "x");
    // The directory value ends at a space, so the temporary path must not contain one. The slash
    // at its end is kept, and a.xi is then looked for beside the ini file.
    writeText(f.dir / "test.ini", "B=x\r\nD=" + f.dir.path().string() + "/\r\nM=1\r\n" + c.lines);
    f.state.iniFile = TextFile::open(f.files, f.dir / "test.ini", "test.ini");
    readConfigurationHeader(f.state);
    bool stopped = false;
    bool opened = false;
    std::string last;
    try {
        while (!passBlanksAndTestEnd(f.state.iniFile)) {
            // Drops what the earlier lines printed, so that the comparison after the loop sees the
            // last line's text alone.
            f.out.str("");
            opened = readInstrumentLine(f.state);
            // The next line may open a.xi again through the same state member, so it is closed
            // after each line.
            f.state.xiFile.close();
        }
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.exitCode(), exitStoppedWithoutResult);
        stopped = true;
    }
    EXPECT_EQ(f.output(), c.message);
    EXPECT_EQ(stopped, c.programNumber == -1);
    // When the call throws, the assignment to opened does not happen. The rows that stop hold a
    // single line, so it still has its first value, false.
    EXPECT_EQ(opened, c.programNumber >= 0);
    if (c.programNumber >= 0) {
        EXPECT_EQ(f.state.programNumber, c.programNumber);
    }
}

// The token ends at the space: "K 36 a.xi" is refused for "K", not for "K 36".
std::string notWhole(const std::string& token) {
    return "ERROR: ini file test.ini: program number \"" + token + "\" is not a whole number, check ini file!\n";
}

// K36 is 128 + 36 = 164, while program 37 is 36, so the two can stand in one file. A repeated key
// is milder than a bad one: k36 after K36 meets 164 twice, and the line is skipped with a message
// instead of stopping the run.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstrumentLineTest,
    ::testing::Values(
        LineCase{"K36 a.xi\r\n", 164, "          a.xi ----->  DrumKey: 36\n"},
        LineCase{"k0 a.xi\r\n", 128, "          a.xi ----->  DrumKey:  0\n"},
        LineCase{"K127 a.xi\r\n", 255, "          a.xi ----->  DrumKey:127\n"},
        LineCase{"128 a.xi\r\n", 127, "          a.xi ----->  MidiPrg:128\n"},
        // The same key as the program of that number is another program.
        LineCase{"37 a.xi\r\nK36 a.xi\r\n", 164, "          a.xi ----->  DrumKey: 36\n"},
        LineCase{"K128 a.xi\r\n", -1, "ERROR: drum key out of range, check ini file!\n"},
        LineCase{"K-1 a.xi\r\n", -1, "ERROR: drum key out of range, check ini file!\n"},
        LineCase{"129 a.xi\r\n", -1, "ERROR: progchange number out of range, check ini file!\n"},
        LineCase{"K a.xi\r\n", -1, notWhole("K")},
        LineCase{"Kx a.xi\r\n", -1, notWhole("Kx")},
        LineCase{"K 36 a.xi\r\n", -1, notWhole("K")},
        LineCase{"K36\ta.xi\r\n", -1,
                 "ERROR: ini file test.ini: a tab after drum key 36 where one space belongs, check ini file!\n"},
        LineCase{"K36 a.xi\r\nk36 a.xi\r\n", -2,
                 "ERROR: drum key 36 is already taken by an earlier line\n       File: a.xi won't be converted!\n"}));

TEST(DosPaths, MapOntoHostPaths) {
    // The drive goes and the rest decides: "C:\XI" stays absolute, "d:bank" becomes relative.
    EXPECT_EQ(hostPathOf("C:\\XI\\piano.xi"), "/XI/piano.xi");
    EXPECT_EQ(hostPathOf("xi\\sub/piano.xi"), "xi/sub/piano.xi");
    EXPECT_EQ(hostPathOf("d:bank"), "bank");
    EXPECT_EQ(hostPathOf("bank"), "bank");
}

TEST(DosPaths, InputIsFoundWithoutRegardToCase) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "Xi" / "Sub");
    writeText((dir.path() / "Xi" / "Sub" / "Piano.XI").string(), "x");
    const std::string root = dir.path().string();
    PosixFileSystem files;
    EXPECT_EQ(findInputPath(files, root + "/XI/sub/piano.xi", "x"), root + "/Xi/Sub/Piano.XI");
    EXPECT_EQ(findInputPath(files, root + "/Xi/Sub/Piano.XI", "x"), root + "/Xi/Sub/Piano.XI");
    // A file that is not found comes back exactly as asked for, with "XI" even though the
    // directory Xi would match.
    EXPECT_EQ(findInputPath(files, root + "/XI/missing.xi", "x"), root + "/XI/missing.xi");
    // For output the existing directories take their spelling on disk, while the name of the new
    // file stays as given.
    EXPECT_EQ(outputPathOf(files, root + "/xI/SUB/Bank.fff", "x"), root + "/Xi/Sub/Bank.fff");
    EXPECT_TRUE(isRegularFile(files, root + "/Xi/Sub/Piano.XI", "x"));
    EXPECT_FALSE(isRegularFile(files, root + "/Xi/Sub", "x"));
}

}  // namespace
