// The bank reader in the process: banks cut where a conversion could stop,
// the program list a player takes from it, and the rules for names.

#include <gtest/gtest.h>

#include "bankread/bank_reader.h"
#include "cli_support.h"
#include "host/posix_file_system.h"

using namespace testing_support;
using fenwaro::BankContents;
using fenwaro::BankProblem;

namespace {

std::size_t endOf(const Chunk& c) { return c.contentOffset() + c.length; }

// "@offset: ", the head of a finding's line. Built by appending: GCC 12 in
// Release warns wrongly (-Wrestrict, GCC bug 105651) on "@" + std::string.
std::string at(std::size_t offset) {
    std::string head = "@";
    head.append(std::to_string(offset)).append(": ");
    return head;
}

// The example bank, and the same with a second section after it, as a
// switch to a second .dat file gives it (its DATA chunk and waves carry 2).
class ExampleBank : public ::testing::Test {
protected:
    void SetUp() override {
        const RunResult r = runFenwaro(FENWARO_SOURCE_DIR, {"example/demo.ini", dir / "demo"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        one = readFile(dir / "demo.fff");
        const std::vector<Chunk> tree = parseChunks(one);
        Bytes second = one;
        for (const Chunk& c : allChunks(tree)) {
            if (c.id == "DATA") second[c.contentOffset()] = 2;
            if (c.id == "WAVE") second[c.contentOffset() + 33] = 2;
        }
        two = one;
        two.insert(two.end(), second.begin(), second.end());
    }
    BankContents read(const Bytes& bank) { return fenwaro::readBank(files, bank, dir / ""); }

    fenwaro::PosixFileSystem files;

    TempDir dir;
    Bytes one;
    Bytes two;
};

TEST_F(ExampleBank, IsSound) {
    EXPECT_TRUE(read(one).problems.empty());
    const BankContents both = read(two);
    EXPECT_EQ(both.damageCount(), 0u);
    EXPECT_EQ(both.warningCount(), 3u);  // the second section repeats the three programs
}

// At every byte where a conversion can stop, the chunks open there keep the
// length 0 they were begun with: each is reported once, as interrupted, and
// nothing else is reported.
TEST_F(ExampleBank, EveryCutIsReportedAsItsInterruptions) {
    const std::vector<Chunk> sections = parseChunks(two);
    const std::vector<Chunk> chunks = allChunks(sections);
    for (std::size_t cut = 1; cut < two.size(); ++cut) {
        Bytes bank(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(cut));
        std::vector<std::string> expected;
        for (const Chunk& c : chunks) {
            if (c.contentOffset() > cut || cut >= endOf(c)) continue;
            for (std::size_t i = 4; i < 8; ++i) bank[c.offset + i] = 0;
            expected.push_back(at(c.offset) + c.id +
                               " length 0: interrupted, a conversion stopped while it was open; read up to the end of "
                               "the file @" + std::to_string(cut));
        }
        // A section header cut short stands at the top, with no chunk to hold it.
        for (const Chunk& section : sections) {
            if (section.offset < cut && cut < section.contentOffset())
                expected.push_back(at(section.offset) + std::to_string(cut - section.offset) +
                                   " bytes left over, too few for a chunk header");
        }
        std::vector<std::string> found;
        for (const BankProblem& p : read(bank).problems) {
            if (p.kind == BankProblem::Kind::duplicateProgram) continue;
            found.push_back(at(p.offset) + p.message);
        }
        ASSERT_EQ(found, expected) << "cut at " << cut;
    }
}

// The bank reader fuzzer's seeds: the example bank, and the same stopped 20
// bytes into the kit's second wave, its open chunks at length 0.
TEST_F(ExampleBank, FuzzSeeds) {
    const std::string seeds = std::string(FENWARO_SOURCE_DIR) + "/fuzz/corpus/bank/";
    EXPECT_EQ(readFile(seeds + "demo.fff"), one);
    const std::vector<Chunk> tree = parseChunks(one);
    const Chunk& section = tree.at(0);
    const Chunk& kit = section.children.back();
    const Chunk& wave = kit.children.at(3);
    Bytes stopped(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(wave.contentOffset() + 20));
    for (const Chunk* open : {&section, &kit, &wave})
        for (std::size_t i = 4; i < 8; ++i) stopped[open->offset + i] = 0;
    EXPECT_EQ(readFile(seeds + "demo_interrupted.fff"), stopped);
}

TEST_F(ExampleBank, ProgramsWithTheirEnvelopesAndData) {
    const std::vector<Chunk> tree = parseChunks(two);
    const BankContents bank = read(two);
    const std::vector<fenwaro::BankProgram> programs = fenwaro::programsOf(bank);
    ASSERT_EQ(programs.size(), 6u);
    const std::size_t waves[] = {1, 1, 3};
    for (std::size_t s = 0; s < 2; ++s) {
        const Chunk& section = tree.at(s);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE("section " + std::to_string(s + 1) + ", program " + std::to_string(i));
            const fenwaro::BankProgram& p = programs[3 * s + i];
            EXPECT_EQ(p.section->offset, section.offset);
            EXPECT_EQ(p.program->offset, section.children.at(3 + 2 * i).offset);
            ASSERT_NE(p.envelope, nullptr);
            EXPECT_EQ(p.envelope->offset, section.children.at(2 + 2 * i).offset);  // the ENVP before it
            EXPECT_EQ(p.patch->offset, section.children.at(3 + 2 * i).children.at(0).offset);
            EXPECT_EQ(p.layer->offset, section.children.at(3 + 2 * i).children.at(1).offset);
            EXPECT_EQ(p.shadowed, s == 1);
            ASSERT_EQ(p.waves.size(), waves[i]);
            for (const auto& w : p.waves) {
                ASSERT_NE(w.data, nullptr);
                EXPECT_EQ(w.data->offset, section.children.at(1).offset);  // its own section's DATA
            }
        }
    }
}

TEST(BankNames, PlainFileNames) {
    for (const char* name : {"demo.dat", "DEMO2.DAT", "a b.dat", "x..dat", ".hidden", "caf\xE9.dat"})
        EXPECT_TRUE(fenwaro::isPlainFileName(name)) << name;
    for (const char* name : {"", ".", "..", "...", "a/b.dat", "/demo.dat", "a\\b.dat", "C:demo.dat", "demo:", "a\tb",
                             "a\x7F", "\x1B[2J"})
        EXPECT_FALSE(fenwaro::isPlainFileName(name)) << fenwaro::printable(name);
}

TEST(BankNames, Printable) {
    EXPECT_EQ(fenwaro::printable("AB c~"), "AB c~");
    EXPECT_EQ(fenwaro::printable(std::string("\x01\x1B\x7F\xFF\0", 5)), "\\x01\\x1B\\x7F\\xFF\\x00");
}

}  // namespace
