#include "cli_support.h"
#include "driver/output_files.h"

using namespace testing_support;

namespace {

const std::string creating = "Creating: bank.fff  Midi Bank: 1 \"Test\"\n";
const std::string askFff = "File bank.fff already exists, overwrite (y/n) ? \n";
const std::string askDat = "File bank.dat already exist, overwrite (y/n) ? \n";
const std::string noneConverted = "Done: 0 instruments converted, no line skipped.\n";

struct QuestionCase {
    const char* what;
    bool fffExists;
    bool datExists;
    std::string input;
    std::string afterBanner;
    bool converted;         // the run went on and wrote the bank
    bool datRefused;        // a refused ".dat" leaves both files as they were, no ".fff" created
};

void PrintTo(const QuestionCase& c, std::ostream* os) {
    *os << c.what;
}

class OverwriteQuestionTest : public CliTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(OverwriteQuestionTest, AnswersOneCharacterAtATime) {
    const QuestionCase& c = GetParam();
    writeIni("");
    if (c.fffExists) writeText(at("bank.fff"), "old bank");
    if (c.datExists) writeText(at("bank.dat"), "old samples");
    const RunResult r = run({"test.ini", "bank"}, c.input);
    EXPECT_EQ(r.exitCode, c.converted ? 0 : 3) << c.what;
    EXPECT_EQ(r.output, banner + c.afterBanner + (c.converted ? noneConverted : "")) << c.what;
    if (c.converted) {
        EXPECT_EQ(readFile(at("bank.fff")).size(), 4u + 8 + 30) << c.what;
        EXPECT_EQ(readFile(at("bank.dat")).size(), 5u) << c.what;
    } else if (c.datRefused) {
        EXPECT_FALSE(fileExists(at("bank.fff"))) << c.what;
        EXPECT_EQ(readFile(at("bank.dat")), Bytes({'o', 'l', 'd', ' ', 's', 'a', 'm', 'p', 'l', 'e', 's'})) << c.what;
    } else {
        EXPECT_EQ(readFile(at("bank.fff")), Bytes({'o', 'l', 'd', ' ', 'b', 'a', 'n', 'k'})) << c.what;
        if (c.datExists) {
            EXPECT_EQ(readFile(at("bank.dat")), Bytes({'o', 'l', 'd', ' ', 's', 'a', 'm', 'p', 'l', 'e', 's'})) << c.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverwriteQuestionTest,
    ::testing::Values(
        QuestionCase{"bank exists, y replaces both", true, true, "y\n", askFff + creating, true, false},
        QuestionCase{"bank exists, Y", true, false, "Y", askFff + creating, true, false},
        QuestionCase{"bank exists, n", true, true, "n\n", askFff, false, false},
        QuestionCase{"bank exists, end of input", true, false, "", askFff, false, false},
        QuestionCase{"other characters ask again", true, false, "x\nN", askFff + askFff + askFff, false,
                     false},
        QuestionCase{"other characters, then y", true, false, "ok\ny", askFff + askFff + askFff + askFff + creating,
                     true, false},
        QuestionCase{"only the .dat exists, n", false, true, "n", askDat, false, true},
        QuestionCase{"only the .dat exists, y", false, true, "y\n", askDat + creating, true, false},
        QuestionCase{"only the .dat exists, end of input", false, true, "", askDat, false, true}));

TEST(DatFileNames, NumberedByTheirLastCharacter) {
    using fenwaro::datFileName;
    EXPECT_EQ(datFileName("mybank", 1), "mybank.dat");
    EXPECT_EQ(datFileName("mybank", 2), "myban2.dat");
    EXPECT_EQ(datFileName("mybank", 9), "myban9.dat");
    // A base name ending in the digit would name the first file again.
    EXPECT_EQ(datFileName("bank2", 2), "bank1.dat");
    EXPECT_EQ(datFileName("bank2", 3), "bank3.dat");
    EXPECT_EQ(datFileName("", 1), ".dat");
    EXPECT_EQ(datFileName("", 4), "4.dat");
    // The last character is a whole UTF-8 letter: the digit takes all its bytes.
    EXPECT_EQ(datFileName("b\xC3\xA4nk\xC3\xA9", 3), "b\xC3\xA4nk3.dat");
    // A byte that begins no sequence of its own (a DOS letter) is one character.
    EXPECT_EQ(datFileName("bank\x82", 2), "bank2.dat");
}

TEST(DatFileNames, ShortenedByWholeCharacters) {
    using fenwaro::shortenedBaseName;
    EXPECT_EQ(shortenedBaseName("exactly8"), "exactly8");
    EXPECT_EQ(shortenedBaseName("soundbank01"), "soundba1");
    // 2-byte letters: as many of the first seven as fit before the last.
    EXPECT_EQ(shortenedBaseName("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(shortenedBaseName("abcdefg\xC3\xA9x"), "abcdefgx");
    EXPECT_EQ(shortenedBaseName("abcdefghij\xF0\x9F\x8E\xB9"), "abcd\xF0\x9F\x8E\xB9");
    // Bytes that are no UTF-8 (code page 437 letters) count one each.
    EXPECT_EQ(shortenedBaseName("b\x84nkeliste"), "b\x84nkeli" "e");
    // U+10FFFF, the last character there is, is one.
    EXPECT_EQ(shortenedBaseName("abcdefghij\xF4\x8F\xBF\xBF"), "abcd\xF4\x8F\xBF\xBF");
}

TEST(DatFileNames, IllFormedUtf8CountsByteByByte) {
    using fenwaro::datFileName;
    using fenwaro::shortenedBaseName;
    struct Case {
        const char* what;
        std::string name;
        std::string shortened;
    };
    // Each byte of a sequence that is not well-formed UTF-8 is a character of its own.
    for (const Case& c : {
             Case{"a surrogate", "abcdefg\xED\xA0\x80", "abcdefg\x80"},
             Case{"past U+10FFFF", "abcd\xF4\x90\x80\x80y", "abcd\xF4\x90\x80y"},
             Case{"overlong 2 bytes", "abcdefg\xC0\x80", "abcdefg\x80"},
             Case{"overlong 3 bytes", "abcdefg\xE0\x80\x80", "abcdefg\x80"},
             Case{"overlong 4 bytes", "abcdefg\xF0\x80\x80\x80", "abcdefg\x80"},
             Case{"F5 and three continuations", "abcdefg\xF5\x80\x80\x80", "abcdefg\x80"},
         }) {
        EXPECT_EQ(shortenedBaseName(c.name), c.shortened) << c.what;
    }
    // A further .dat file's digit takes the last byte alone.
    EXPECT_EQ(datFileName("bank\xC0\x80", 2), "bank\xC0" "2.dat");
    EXPECT_EQ(datFileName("bank\xED\xA0\x80", 3), "bank\xED\xA0" "3.dat");
}

// Instruments without samples whose XI file size sets the expected sample data.
class DatSwitchTest : public CliTest {
protected:
    static constexpr std::int64_t limit = 19'827'944;
    // The ".dat" file holds its 5-byte header ("Test", 0x1A) when the first instrument is tested.
    static constexpr std::int64_t header = 5;
};

TEST_F(DatSwitchTest, EqualToTheLimitStaysOneByteMoreSwitches) {
    writeSizedXi("fits.xi", limit - header);
    // After fits.xi the ".dat" file holds its header and an 8-byte block.
    writeSizedXi("over.xi", limit - (header + 8) + 1);
    writeIni("1 fits.xi\r\n2 over.xi\r\n");
    const RunResult r = run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, banner + creating + progress("fits.xi", 1) + progress("over.xi", 2) + "\n" +
                            "Creating: ban2.dat...\n" + progress("over.xi", 2) +
                            "Done: 2 instruments converted, no line skipped.\n");
    EXPECT_EQ(readFile(at("bank.dat")).size(), 13u);
    EXPECT_EQ(readFile(at("ban2.dat")).size(), 13u);
    expectConsistentBank("bank.fff");

    const Bytes bank = readFile(at("bank.fff"));
    const auto sections = parseChunks(bank);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].children.size(), 4u);  // CPRT, DATA, fits.xi's ENVP and PROG
    EXPECT_EQ(sections[1].children.size(), 4u);
    const Chunk& data2 = sections[1].children[1];
    EXPECT_EQ(slice(bank, data2.contentOffset(), data2.length), Bytes({2, 7, 0, 0, 'b', 'a', 'n', '2', '.', 'd', 'a', 't', 0}));
}

// A drum key that opens a further ".dat" file has its own progress line there too.
TEST_F(DatSwitchTest, ADrumKeyThatSwitchesIsShownAsOne) {
    writeSizedXi("fits.xi", limit - header);
    writeSizedXi("kick.xi", limit - (header + 8) + 1);
    writeIni("1 fits.xi\r\nK36 kick.xi\r\n");
    const RunResult r = run();
    EXPECT_EQ(r.exitCode, 0);
    const std::string kick = "       kick.xi ----->  DrumKey: 36\n";
    EXPECT_EQ(r.output, banner + creating + progress("fits.xi", 1) + kick + "\n" + "Creating: ban2.dat...\n" + kick +
                            "Done: 2 instruments converted, no line skipped.\n");
}

TEST_F(DatSwitchTest, NegativeExpectedSizeNeverSwitches) {
    writeXi("tiny.xi", xibuild::Instrument{});  // 298 bytes: expected data -7
    writeIni("1 tiny.xi\r\n");
    EXPECT_EQ(run().exitCode, 0);
    EXPECT_EQ(parseChunks(readFile(at("bank.fff"))).size(), 1u);
}

TEST_F(DatSwitchTest, TenthFileIsRefused) {
    writeSizedXi("big.xi", limit);
    std::string lines;
    for (int i = 1; i <= 10; ++i) lines += std::to_string(i) + " big.xi\r\n";
    writeIni(lines);
    writeText(at("ban5.dat"), "keep");
    const RunResult r = run();
    EXPECT_EQ(r.exitCode, 3);
    // Found before the first file is created, and before any question.
    EXPECT_EQ(r.output, banner + "ERROR: Too many dat files!\n");
    EXPECT_FALSE(fileExists(at("bank.fff")));
    EXPECT_FALSE(fileExists(at("bank.dat")));
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(fileExists(at("ban" + std::to_string(n) + ".dat")), n == 5) << n;
    EXPECT_EQ(readFile(at("ban5.dat")), Bytes({'k', 'e', 'e', 'p'}));

    // Nine lines fill the nine files; the first instrument goes into the first.
    writeIni(lines.substr(0, lines.find("10 ")));
    const RunResult nine = run({"test.ini", "bank"}, "y\n");
    EXPECT_EQ(nine.exitCode, 0) << nine.output;
    EXPECT_TRUE(nine.output.starts_with(banner + "File ban5.dat already exist, overwrite? [Y/N] \n" + creating))
        << nine.output;
    for (int n = 2; n <= 9; ++n) EXPECT_EQ(readFile(at("ban" + std::to_string(n) + ".dat")).size(), 13u) << n;
    EXPECT_EQ(parseChunks(readFile(at("bank.fff"))).size(), 9u);
}

// Every question comes before the first "Creating: " line, so that a "no"
// leaves every file as it was.
TEST_F(DatSwitchTest, FurtherDatFileQuestion) {
    const std::string ask = "File ban2.dat already exist, overwrite? [Y/N] \n";
    const std::string aborted = "Conversion aborted, couldn't convert big.xi .\n";
    const std::string converted = creating + progress("small.xi", 1) + progress("big.xi", 2) +
                                  "\nCreating: ban2.dat...\n" + progress("big.xi", 2) +
                                  "Done: 2 instruments converted, no line skipped.\n";
    const std::pair<std::string, std::string> table[] = {
        {"n", ask + aborted},
        {"", ask + aborted},
        {"y", ask + aborted},  // a Y that ends the input counts as its end
        {"x", ask + aborted},  // so does any answer that ends it: no second question
        {"x\nn", ask + ask + ask + aborted},
        {"?y\n", ask + ask + converted},
    };
    writeXi("small.xi");
    writeSizedXi("big.xi", limit);
    writeIni("1 small.xi\r\n2 big.xi\r\n");
    for (const auto& [input, expected] : table) {
        removeBank();
        writeText(at("ban2.dat"), "keep");
        const RunResult r = run({"test.ini", "bank"}, input);
        const bool goesOn = input == "?y\n";
        EXPECT_EQ(r.exitCode, goesOn ? 0 : 3) << "input " << input;
        EXPECT_EQ(r.output, banner + expected) << "input " << input;
        if (!goesOn) {
            EXPECT_FALSE(fileExists(at("bank.fff"))) << "input " << input;
            EXPECT_FALSE(fileExists(at("bank.dat"))) << "input " << input;
            EXPECT_EQ(readFile(at("ban2.dat")), Bytes({'k', 'e', 'e', 'p'})) << "input " << input;
        }
    }
}

// Three instruments of 12,000,000 samples each, the bank and two of its
// ".dat" files present: answered y, then n, every file stays as it was.
TEST_F(DatSwitchTest, RefusedFurtherFileLeavesEveryFileAsItWas) {
    xibuild::Instrument instrument;
    xibuild::Sample sample;
    sample.data.assign(12'000'000, 1);
    instrument.samples.push_back(sample);
    writeXi("big.xi", instrument);
    writeIni("1 big.xi\r\n2 big.xi\r\n3 big.xi\r\n");
    writeText(at("bank.fff"), "old bank");
    writeText(at("bank.dat"), "old samples");
    writeText(at("ban2.dat"), "old second");
    const RunResult r = run({"test.ini", "bank"}, "yn");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output, banner + askFff + "File ban2.dat already exist, overwrite? [Y/N] \n" +
                            "Conversion aborted, couldn't convert big.xi .\n");
    EXPECT_EQ(readFile(at("bank.fff")), Bytes({'o', 'l', 'd', ' ', 'b', 'a', 'n', 'k'}));
    EXPECT_EQ(readFile(at("bank.dat")), Bytes({'o', 'l', 'd', ' ', 's', 'a', 'm', 'p', 'l', 'e', 's'}));
    EXPECT_EQ(readFile(at("ban2.dat")), Bytes({'o', 'l', 'd', ' ', 's', 'e', 'c', 'o', 'n', 'd'}));
    EXPECT_FALSE(fileExists(at("ban3.dat")));
}

TEST_F(DatSwitchTest, BaseNameEndingInTheDigitKeepsTheFirstFile) {
    writeSizedXi("big.xi", limit);
    writeXi("small.xi");
    writeIni("1 small.xi\r\n2 big.xi\r\n");
    const RunResult r = run({"test.ini", "bank2"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("Creating: bank1.dat...\n"), std::string::npos) << r.output;
    // The first file still holds small.xi's block: header, 16 bytes of data, 8 zero bytes.
    EXPECT_EQ(readFile(at("bank2.dat")).size(), 5u + 16 + 8);
    EXPECT_EQ(readFile(at("bank1.dat")).size(), 5u + 8);
}

}  // namespace
