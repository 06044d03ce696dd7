#include <string_view>

#include "cli_support.h"
#include <algorithm>

using namespace testing_support;

namespace {

struct ArgumentCase {
    std::vector<std::string> args;
    std::string afterBanner;
};

void PrintTo(const ArgumentCase& c, std::ostream* os) {
    *os << "args";
    for (const auto& a : c.args) *os << " [" << a << "]";
}

const std::string version = "fenwaro 1.0\n" + licenceNotice;

class CommandLineTest : public CliTest, public ::testing::WithParamInterface<ArgumentCase> {};

// --help alone adds the shared table of exit codes to the usage text.
const std::string usageAndExitCodes =
    usage +
    "\nExit codes, as every fenwaro program gives them:\n"
    "  0  the bank was written, or the usage or version text asked for\n"
    "  1  a file operation failed: one line names the operation, the file and the reason\n"
    "  2  an XI instrument holds what a bank cannot\n"
    "  3  stopped without a bank after saying why (usage error, configuration fault, an\n"
    "     overwrite declined, a full disk, an XI file cut short, too many .dat files)\n"
    "  4  the bank was written without some instrument lines (a missing XI file, a taken\n"
    "     program), each named above\n";

TEST_P(CommandLineTest, UsageAndArgumentChecks) {
    std::filesystem::create_directories(at("folder.ini"));
    const RunResult r = run(GetParam().args);
    // The usage or the version asked for is a finished run; after an error line it is a stop.
    const bool askedFor = GetParam().afterBanner == usage || GetParam().afterBanner == usageAndExitCodes ||
                          GetParam().afterBanner == version;
    EXPECT_EQ(r.exitCode, askedFor ? 0 : 3);
    EXPECT_EQ(r.output, banner + GetParam().afterBanner);
}

const std::string invalid = "ERROR: Invalid number of parameters.\n";
const std::string noIni = "ERROR: Can't find ini file.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(ArgumentCase{{}, usage}, ArgumentCase{{"-h"}, usage}, ArgumentCase{{"-?"}, usage},
                      ArgumentCase{{"help"}, usage}, ArgumentCase{{"-H"}, invalid + usage},
                      ArgumentCase{{"HELP"}, invalid + usage}, ArgumentCase{{"in.ini"}, invalid + usage},
                      ArgumentCase{{"help", "a", "b"}, usage}, ArgumentCase{{"x", "a", "b"}, invalid + usage},
                      ArgumentCase{{"-?", "bank"}, noIni + usage}, ArgumentCase{{"missing.ini", "bank"}, noIni + usage},
                      ArgumentCase{{"folder.ini", "bank"},
                                   noIni + "folder.ini is a directory, not a configuration file.\n" + usage},
                      // The words of the other two programs, alone on the command line.
                      ArgumentCase{{"--help"}, usageAndExitCodes}, ArgumentCase{{"--version"}, version},
                      ArgumentCase{{"-V"}, version}, ArgumentCase{{"--help", "bank"}, noIni + usage},
                      ArgumentCase{{"--version", "a", "b"}, invalid + usage}, ArgumentCase{{"-v"}, invalid + usage},
                      ArgumentCase{{"--HELP"}, invalid + usage}));

// Every program's --version: its own first line, then the one licence notice.
struct VersionCase {
    const char* binary;
    std::string expected;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.binary; }

class VersionTest : public CliTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, NamesTheLicence) {
    const RunResult r = runProgram(GetParam().binary, dir.path(), {"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, GetParam().expected);
    EXPECT_NE(r.output.find("License GPLv2+: GNU GPL version 2 or later"), std::string::npos) << r.output;
}

std::vector<VersionCase> versionCases() {
    std::vector<VersionCase> cases{{FENWARO_BINARY, banner + "fenwaro 1.0\n" + licenceNotice},
                                   {FENWARO_DUMP_BINARY, "fenwaro-dump 1.0\n" + licenceNotice}};
#ifdef FENWARO_PLAY_BINARY
    cases.push_back({FENWARO_PLAY_BINARY, "fenwaro-play 1.0\n" + licenceNotice});
#endif
#ifdef FENWARO_IMPORT_BINARY
    cases.push_back({FENWARO_IMPORT_BINARY, "fenwaro-import 1.0\n" + licenceNotice});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Programs, VersionTest, ::testing::ValuesIn(versionCases()));

// The words of a text with every run of spaces and line ends as one space.
std::string oneLine(std::string_view lines) {
    std::string text;
    for (const char c : lines) {
        const bool space = c == ' ' || c == '\n';
        if (!space) text += c;
        else if (!text.empty() && text.back() != ' ') text += ' ';
    }
    return text;
}

// The licence that --version names is the one the source tree states: COPYING
// is the GPL version 2, and the copyright file puts every file of the project
// under it with "any later version".
TEST(Licence, SourceTreeStatesTheLicenceThatVersionNames) {
    const Bytes copyingBytes = readFile(std::string(FENWARO_SOURCE_DIR) + "/COPYING");
    const std::string copying(copyingBytes.begin(), copyingBytes.end());
    EXPECT_TRUE(copying.starts_with("                    GNU GENERAL PUBLIC LICENSE\n"
                                    "                       Version 2, June 1991\n"))
        << copying.substr(0, 200);
    EXPECT_NE(copying.find("END OF TERMS AND CONDITIONS"), std::string::npos);

    const Bytes copyright = readFile(std::string(FENWARO_SOURCE_DIR) + "/doc/copyright");
    const std::string text(copyright.begin(), copyright.end());
    EXPECT_NE(text.find("\nFiles: *\nCopyright: 2026 the fenwaro authors\nLicense: GPL-2+\n"), std::string::npos);
    const std::size_t grant = text.find("\nLicense: GPL-2+\n This program is free software");
    ASSERT_NE(grant, std::string::npos);
    const std::string paragraph = text.substr(grant, text.find("\n\n", grant) - grant);
    EXPECT_NE(oneLine(paragraph).find("either version 2 of the License, or (at your option) any later version."),
              std::string::npos)
        << paragraph;
}

TEST_F(CliTest, ConvertsAndReportsEachInstrument) {
    writeXi("piano.xi");
    writeXi("a_long_name.xi");
    writeIni("1 piano.xi\r\n\r\n128 a_long_name.xi\r\n  \r\n");
    const RunResult r = run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, banner + "Creating: bank.fff  Midi Bank: 1 \"Test\"\n" + progress("piano.xi", 1) +
                            progress("a_long_name.xi", 128) + "Done: 2 instruments converted, no line skipped.\n");
    expectConsistentBank("bank.fff");
    const Bytes bank = readFile(at("bank.fff"));
    const auto sections = parseChunks(bank);
    ASSERT_EQ(sections.size(), 1u);
    ASSERT_EQ(sections[0].children.size(), 2u + 2 * 2);  // CPRT, DATA, then ENVP and PROG twice
    EXPECT_EQ(sections[0].children[3].id, "PROG");
    EXPECT_EQ(le16(bank, sections[0].children[3].contentOffset()), 0x0100);
    EXPECT_EQ(le16(bank, sections[0].children[5].contentOffset()), 0x017F);
}

TEST_F(CliTest, InstrumentLinesAsWritten) {
    writeXi("piano.xi");
    writeXi(" spaced.xi");
    writeIni("2 piano.xi\r\n3  spaced.xi\r\n6 piano.xi\n7 piano.xi\x1A" "8 x.xi\r\n");
    const RunResult r = run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, banner + "Creating: bank.fff  Midi Bank: 1 \"Test\"\n" + progress("piano.xi", 2) +
                            progress(" spaced.xi", 3) + progress("piano.xi", 6) + progress("piano.xi", 7) +
                            "Done: 4 instruments converted, no line skipped.\n");
}

TEST_F(CliTest, MissingInstrumentsAreSkipped) {
    writeXi("piano.xi");
    writeIni("1 gone.xi\r\n2 piano.xi\r\n3 also gone.xi\r\n");
    const RunResult r = run();
    // A finished bank that lacks lines of its configuration: not a success a script may take for one.
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.output, banner + "Creating: bank.fff  Midi Bank: 1 \"Test\"\n" +
                            "ERROR: can't find file xi\\gone.xi\n"
                            "       Check path and instrument names in ini-file\n"
                            "       File: gone.xi won't be converted!\n" +
                            progress("piano.xi", 2) +
                            "ERROR: can't find file xi\\also gone.xi\n"
                            "       Check path and instrument names in ini-file\n"
                            "       File: also gone.xi won't be converted!\n"
                            "Done: 1 instrument converted, 2 lines skipped (2 XI files missing).\n");
    const auto sections = parseChunks(readFile(at("bank.fff")));
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].children.size(), 4u);
}

TEST_F(CliTest, FilesAreFoundWithoutRegardToCase) {
    if (drivePrefixesAreNative) GTEST_SKIP() << "a drive prefix names a drive of its own here";
    std::filesystem::create_directories(at("Samples/Set"));
    xibuild::writeFile(at("Samples/Set/Piano.XI"), xibuild::build(smallInstrument()));
    writeIni("1 PIANO.xi\r\n", "B=x\r\nD=SAMPLES\\set\\ dir\r\nM=1\r\n");
    std::filesystem::rename(at("test.ini"), at("Test.INI"));
    const RunResult r = run({"C:TEST.ini", "c:out\\Bank"});
    std::filesystem::create_directories(at("Out"));
    const RunResult again = run({"C:TEST.ini", "c:out\\Bank"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_NE(again.output.find(progress("PIANO.xi", 1)), std::string::npos) << again.output;
    EXPECT_TRUE(fileExists(at("Out/Bank.fff")));
    EXPECT_TRUE(fileExists(at("Out/Bank.dat")));
    // Before the output directory existed, creating the bank failed as a file operation.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("ERROR: create failed: c:out\\Bank.fff: No such file or directory\n"), std::string::npos)
        << r.output;
}

TEST_F(CliTest, ProgramNumbersOutOfRange) {
    for (const char* number : {"0", "129", "300", "-5"}) {
        writeXi("piano.xi");
        removeBank();
        writeIni("1 piano.xi\r\n" + std::string(number) + " piano.xi\r\n2 piano.xi\r\n");
        const RunResult r = run();
        EXPECT_EQ(r.exitCode, 3) << number;
        EXPECT_EQ(r.output, banner + "ERROR: progchange number out of range, check ini file!\n") << number;
        // The stop is found before any file is created.
        EXPECT_FALSE(fileExists(at("bank.fff"))) << number;
        EXPECT_FALSE(fileExists(at("bank.dat"))) << number;
    }
}

TEST_F(CliTest, MalformedInstrumentLines) {
    const std::pair<std::string, std::string> table[] = {
        {"1 piano.xi\r\nx1 piano.xi\r\n", "program number \"x1\" is not a whole number"},
        {"1 piano.xi\r\n7", "the file ends before the space after program number 7"},
        // The space must stand on the number's own line: a tab is no separator,
        // and a number alone on its line must not take the next line's name.
        {"1 piano.xi\r\n7\r\n\x1A piano.xi", "no space and file name after program number 7"},
        {"1 piano.xi\r\n4\tpiano.xi\r\n2 piano.xi\r\n", "a tab after program number 4 where one space belongs"},
        // Nothing but the one space may follow the number, not even before a space further on.
        {"1 piano.xi\r\n4\tmy piano.xi\r\n", "a tab after program number 4 where one space belongs"},
        {"1 piano.xi\r\n9\v piano.xi\r\n", "the character code 11 after program number 9 where one space belongs"},
        {"1 piano.xi\r\n5\r\n piano.xi\r\n", "no space and file name after program number 5"},
        {"1 piano.xi\r\n5\n piano.xi\r\n", "no space and file name after program number 5"},
    };
    writeXi("piano.xi");
    for (const auto& [lines, what] : table) {
        removeBank();
        writeIni(lines);
        const RunResult r = run();
        EXPECT_EQ(r.exitCode, 3) << lines;
        EXPECT_EQ(r.output, banner + "ERROR: ini file test.ini: " + what + ", check ini file!\n") << lines;
        EXPECT_FALSE(fileExists(at("bank.fff"))) << lines;
    }
}

TEST_F(CliTest, BankNumberErrorLeavesEveryFileAsItWas) {
    writeIni("", "B=x\r\nD=y \r\nM=257\r\n");
    writeText(at("bank.fff"), "old bank");
    const RunResult r = run();
    EXPECT_EQ(r.exitCode, 3);
    // No question either: no answer could make the run finish.
    EXPECT_EQ(r.output, banner + "ERROR: Midibank number out of range (1-256), check ini file!\n");
    EXPECT_EQ(readFile(at("bank.fff")), Bytes({'o', 'l', 'd', ' ', 'b', 'a', 'n', 'k'}));
    EXPECT_FALSE(fileExists(at("bank.dat")));
}

TEST_F(CliTest, NoInstrumentsGivesOneSection) {
    writeIni("\r\n  \r\n\x1A" "1 never.xi\r\n");
    const RunResult r = run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, banner + "Creating: bank.fff  Midi Bank: 1 \"Test\"\n" +
                            "Done: 0 instruments converted, no line skipped.\n");
    const Bytes bank = readFile(at("bank.fff"));
    EXPECT_EQ(bank.size(), 4u + 8u + 30u);
    EXPECT_EQ(readFile(at("bank.dat")), Bytes({'T', 'e', 's', 't', 0x1A}));
}

struct NamingCase {
    std::string outfile;
    std::string fff;  // host paths below the working directory
    std::string dat;
    std::string dataName;
    std::string note;
};

void PrintTo(const NamingCase& c, std::ostream* os) { *os << '"' << c.outfile << '"'; }

std::string nonAscii(const std::string& name) {
    return "WARNING: the bank name " + name + " holds letters outside ASCII: DOS cannot load a bank of that name.\n";
}

class OutputNamingTest : public CliTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(OutputNamingTest, NamesFromTheSecondArgument) {
    const NamingCase& c = GetParam();
    if (drivePrefixesAreNative && c.outfile.find(':') != std::string::npos)
        GTEST_SKIP() << "a drive prefix names a drive of its own here";
    std::filesystem::create_directories(at("BANKS"));
    writeIni("");
    const RunResult r = run({"test.ini", c.outfile});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fileExists(at(c.fff))) << c.outfile;
    EXPECT_TRUE(fileExists(at(c.dat))) << c.outfile;
    const std::string fffName = c.dataName.substr(0, c.dataName.size() - 4) + ".fff";
    EXPECT_EQ(r.output, banner + c.note + "Creating: " + fffName + "  Midi Bank: 1 \"Test\"\n" +
                            "Done: 0 instruments converted, no line skipped.\n");
    const Bytes bank = readFile(at(c.fff));
    EXPECT_EQ(slice(bank, 8 + 8 + 5 + 8 + 4, c.dataName.size()), Bytes(c.dataName.begin(), c.dataName.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputNamingTest,
    ::testing::Values(
        NamingCase{"BANKS\\mybank", "BANKS/mybank.fff", "BANKS/mybank.dat", "mybank.dat", ""},
        NamingCase{"BANKS\\mybank\\\\", "BANKS/mybank.fff", "BANKS/mybank.dat", "mybank.dat", ""},
        NamingCase{"BANKS/mybank.fff", "BANKS/mybank.fff", "BANKS/mybank.dat", "mybank.dat", ""},
        NamingCase{"my.bank.fff", "my.fff", "my.dat", "my.dat", ""},
        NamingCase{"exactly8", "exactly8.fff", "exactly8.dat", "exactly8.dat", ""},
        // A drive prefix belongs to the directory: not to the name, nor to its eight characters.
        NamingCase{"D:mybank", "mybank.fff", "mybank.dat", "mybank.dat", ""},
        NamingCase{"D:soundbank01", "soundba1.fff", "soundba1.dat", "soundba1.dat",
                   "NOTE: This program doesn't support long filenames, D:soundbank01 will\n"
                   "      be shortened to soundba1.fff !\n\n"},
        NamingCase{".fff", ".fff", ".dat", ".dat", ""},
        NamingCase{"BANKS\\soundbank01", "BANKS/soundba1.fff", "BANKS/soundba1.dat", "soundba1.dat",
                   "NOTE: This program doesn't support long filenames, BANKS\\soundbank01 will\n"
                   "      be shortened to soundba1.fff !\n\n"},
        // Shortened by whole UTF-8 characters (a 2 bytes each), never above eight bytes.
        NamingCase{"a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "a\xC3\xA9\xC3\xA9\xC3\xA9.fff", "a\xC3\xA9\xC3\xA9\xC3\xA9.dat",
                   "a\xC3\xA9\xC3\xA9\xC3\xA9.dat",
                   "NOTE: This program doesn't support long filenames, a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 will\n"
                   "      be shortened to a\xC3\xA9\xC3\xA9\xC3\xA9.fff !\n\n" + nonAscii("a\xC3\xA9\xC3\xA9\xC3\xA9")},
        NamingCase{"b\xC3\xA4nke", "b\xC3\xA4nke.fff", "b\xC3\xA4nke.dat", "b\xC3\xA4nke.dat", nonAscii("b\xC3\xA4nke")},
        NamingCase{"klavierst\xC3\xBC" "ck", "klavierk.fff", "klavierk.dat", "klavierk.dat",
                   "NOTE: This program doesn't support long filenames, klavierst\xC3\xBC" "ck will\n"
                   "      be shortened to klavierk.fff !\n\n"},
        // A last letter of three bytes leaves five for the first characters.
        NamingCase{"abcdefgh\xE2\x82\xAC", "abcde\xE2\x82\xAC.fff", "abcde\xE2\x82\xAC.dat", "abcde\xE2\x82\xAC.dat",
                   "NOTE: This program doesn't support long filenames, abcdefgh\xE2\x82\xAC will\n"
                   "      be shortened to abcde\xE2\x82\xAC.fff !\n\n" + nonAscii("abcde\xE2\x82\xAC")}));

}  // namespace

namespace {

// A name whose bytes are not UTF-8 (a DOS name in code page 437): written
// under its bytes natively; Node.js gets U+FFFD in their place, and its
// program says so rather than write a file named with it.
TEST_F(CliTest, NameWhoseBytesAreNotUtf8) {
#if defined(FENWARO_TARGET_CRLF)
    GTEST_SKIP() << "Windows takes the name in its own code page";
#else
    writeXi("a.xi");
    writeIni("1 a.xi\r\n");
    const RunResult r = run({"test.ini", "K\x84nge"});
#if defined(FENWARO_TARGET_WASM)
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.output.find("holds U+FFFD"), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    // Nothing written: the working directory holds what the test put there.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "xi" || entry.path().filename() == "test.ini") << entry.path();
#else
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(std::filesystem::exists(at("K\x84nge.fff")));
#endif
#endif
}

// Two lines of one program would give two programs with the same ids: the
// later line is reported and skipped, as a missing file is.
TEST_F(CliTest, RepeatedProgramNumberIsSkipped) {
    writeXi("a.xi");
    writeXi("b.xi");
    writeIni("1 a.xi\r\n1 b.xi\r\n2 b.xi\r\n");
    const RunResult r = run();
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.output, banner + "Creating: bank.fff  Midi Bank: 1 \"Test\"\n" + progress("a.xi", 1) +
                            "ERROR: program 1 is already taken by an earlier line\n"
                            "       File: b.xi won't be converted!\n" +
                            progress("b.xi", 2) +
                            "Done: 2 instruments converted, 1 line skipped (1 program already taken).\n");
    const Bytes bank = readFile(at("bank.fff"));
    const auto section = parseChunks(bank).at(0).children;
    ASSERT_EQ(section.size(), 2u + 2 * 2);
    EXPECT_EQ(le16(bank, section[3].contentOffset()), 0x0100);
    EXPECT_EQ(le16(bank, section[5].contentOffset()), 0x0101);
    expectConsistentBank("bank.fff");
}

// A drum key k is program 128 + k: PROG record code 0x0180 + k, and the
// program byte of every instrumentCode 128 + k beside the bank's byte.
TEST_F(CliTest, DrumKeyLinesWriteProgramsAbove127) {
    writeXi("piano.xi");
    writeXi("kick.xi");
    writeIni("1 piano.xi\r\nK36 kick.xi\r\nk0 kick.xi\r\n", "B=Test\r\nD=xi\\\r\nM=3\r\n");
    const RunResult r = run();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, banner + "Creating: bank.fff  Midi Bank: 3 \"Test\"\n" + progress("piano.xi", 1) +
                            "       kick.xi ----->  DrumKey: 36\n"
                            "       kick.xi ----->  DrumKey:  0\n"
                            "Done: 3 instruments converted, no line skipped.\n");
    expectConsistentBank("bank.fff");
    const Bytes bank = readFile(at("bank.fff"));
    const auto section = parseChunks(bank).at(0).children;
    ASSERT_EQ(section.size(), 2u + 3 * 2);
    // PROG: record code, then instrumentCode as its program byte and bank byte (MIDI bank 3 is 2).
    EXPECT_EQ(slice(bank, section[3].contentOffset(), 4), hexBytes("00 01 00 02"));
    EXPECT_EQ(slice(bank, section[5].contentOffset(), 4), hexBytes("A4 01 A4 02"));
    EXPECT_EQ(slice(bank, section[7].contentOffset(), 4), hexBytes("80 01 80 02"));
    // PTCH, the first chunk after the PROG header: bank and program bytes.
    const Chunk& patch = section[5].children.at(0);
    ASSERT_EQ(patch.id, "PTCH");
    EXPECT_EQ(slice(bank, patch.contentOffset() + 2, 2), hexBytes("A4 02"));
    EXPECT_EQ(slice(bank, patch.contentOffset() + 14, 2), hexBytes("02 A4"));
}

// A drum key outside 0 to 127 stops the run as a program out of range does,
// before any file is made.
TEST_F(CliTest, DrumKeysOutOfRange) {
    writeXi("kick.xi");
    for (const char* key : {"K128", "K-1", "k300"}) {
        removeBank();
        writeIni("K36 kick.xi\r\n" + std::string(key) + " kick.xi\r\n");
        const RunResult r = run();
        EXPECT_EQ(r.exitCode, 3) << key;
        EXPECT_EQ(r.output, banner + "ERROR: drum key out of range, check ini file!\n") << key;
        EXPECT_FALSE(fileExists(at("bank.fff"))) << key;
        EXPECT_FALSE(fileExists(at("bank.dat"))) << key;
    }
}

// A path or name cut at 255 characters would name another file: the run
// stops before it creates or opens anything by the cut name.
TEST_F(CliTest, NamesThatWouldBeCutStopTheRun) {
    const std::string longDir(250, 'd');
    const std::string outPath = longDir + "\\" + "mybank.fff";  // 261 characters
    const std::string xiDir(248, 'x');
    const std::string longName(256, 'n');
    struct Case {
        const char* what;
        std::string header;
        std::string lines;
        std::string outfile;
        std::string afterBanner;
    };
    const Case cases[] = {
        {"output path", defaultHeader, "", longDir + "\\mybank",
         "ERROR: The path " + outPath + " is longer than 255 characters!\n"},
        {"XI path", "Bank=Test\r\nXI dir=" + xiDir + "\\ here\r\nMidi bank=1\r\n", "1 lead.xi.old\r\n", "bank",
         "ERROR: The path " + xiDir + "\\lead.xi.old is longer than 255 characters!\n"},
        {"XI file name", defaultHeader, "1 " + longName + "\r\n", "bank",
         "ERROR: ini file test.ini: the file name of program 1 is longer than 255 characters, check ini file!\n"},
        {"sample directory", "Bank=Test\r\nXI dir=" + std::string(256, 'x') + "\r\nMidi bank=1\r\n", "", "bank",
         "ERROR: ini file test.ini: the sample directory is longer than 255 characters, check ini file!\n"},
    };
    std::filesystem::create_directories(at(longDir));
    for (const Case& c : cases) {
        removeBank();
        writeIni(c.lines, c.header);
        const RunResult r = run({"test.ini", c.outfile});
        EXPECT_EQ(r.exitCode, 3) << c.what;
        EXPECT_EQ(r.output, banner + c.afterBanner) << c.what;
    }
    // Nothing was created by a cut name, nor anywhere else.
    EXPECT_TRUE(std::filesystem::is_empty(at(longDir)));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);  // test.ini: every stop was found before any file was created
}

}  // namespace

namespace {

// An empty directory value is the current directory, not the root.
TEST_F(CliTest, EmptyXiDirectoryIsTheCurrentOne) {
    xibuild::writeFile(at("piano.xi"), xibuild::build(smallInstrument()));
    writeIni("1 piano.xi\r\n", "Bank=Test\r\nXI directory=\r\nMidi bank=1\r\n");
    const RunResult r = run();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, banner + "Creating: bank.fff  Midi Bank: 1 \"Test\"\n" + progress("piano.xi", 1) +
                            "Done: 1 instrument converted, no line skipped.\n");
}

}  // namespace
