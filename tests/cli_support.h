#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "xibuild/xi_builder.h"

namespace testing_support {

inline const std::string banner =
    "\nFENWARO, XI instrument to Interwave bank format converter, version 1.0B\n"
    "Builds InterWave .fff/.dat sound banks from FastTracker 2 XI instruments.\n\n";

// What every program's --version prints after its name and version line: GNU's
// form of the notice, naming the licence in COPYING.
inline const std::string licenceNotice =
    "Copyright (C) 2026 the fenwaro authors\n"
    "License GPLv2+: GNU GPL version 2 or later <https://gnu.org/licenses/gpl.html>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

inline const std::string usage =
    "USAGE: fenwaro <infile> <outfile>\n\n<infile>:  filename of configuration file\n"
    "<outfile>:  filename of the bank to be created\n";

// Run on Windows programs, a drive prefix is the drive's own, not dropped as on Linux.
#ifdef FENWARO_TARGET_NATIVE_DRIVES
inline constexpr bool drivePrefixesAreNative = true;
#else
inline constexpr bool drivePrefixesAreNative = false;
#endif

inline const std::string defaultHeader = "Bank=Test\r\nXI dir=xi\\ here\r\nMidi bank=1\r\n";

// A working directory with an xi/ folder, for runs of the real binary.
class CliTest : public ::testing::Test {
protected:
    CliTest() { std::filesystem::create_directories(dir.path() / "xi"); }

    std::string at(const std::string& name) const { return dir / name; }
    // The names in the test directory's folder `sub`, sorted; none when it is not there.
    std::vector<std::string> namesIn(const std::string& sub) const {
        std::vector<std::string> names;
        if (!std::filesystem::exists(dir.path() / sub)) return names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path() / sub))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void writeIni(const std::string& lines, const std::string& header = defaultHeader) {
        writeText(at("test.ini"), header + lines);
    }
    static xibuild::Instrument smallInstrument() {
        xibuild::Instrument instrument;
        xibuild::Sample sample;
        sample.data = xibuild::deltas8({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
        instrument.samples.push_back(sample);
        return instrument;
    }
    void writeXi(const std::string& name, const xibuild::Instrument& instrument = smallInstrument()) {
        xibuild::writeFile(at("xi/" + name), xibuild::build(instrument));
    }
    // An instrument with one empty sample whose file size makes its expected
    // sample data `expected` bytes; its block in the ".dat" file is 8 bytes.
    void writeSizedXi(const std::string& name, std::int64_t expected) {
        xibuild::Instrument instrument;
        instrument.samples.emplace_back();
        writeXi(name, instrument);
        std::filesystem::resize_file(at("xi/" + name), static_cast<std::uintmax_t>(expected + 40 + 305));
    }
    void removeBank() {
        std::filesystem::remove(at("bank.fff"));
        std::filesystem::remove(at("bank.dat"));
    }
    RunResult run(const std::vector<std::string>& args = {"test.ini", "bank"}, const std::string& input = {}) {
        return runFenwaro(dir.path(), args, input);
    }
    // fenwaro-dump finds the bank consistent.
    void expectConsistentBank(const std::string& name) {
        const RunResult r = runProgram(FENWARO_DUMP_BINARY, dir.path(), {name});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(r.output.ends_with("checks: the bank is consistent\n")) << r.output;
    }
    static std::string progress(const std::string& name, int program) {
        std::string field = name.size() < 11 ? std::string(11 - name.size(), ' ') + name : name;
        std::string number = std::to_string(program);
        return "   " + field + " ----->  MidiPrg:" + std::string(3 - std::min<std::size_t>(3, number.size()), ' ') +
               number + "\n";
    }

    TempDir dir;
};

}  // namespace testing_support
