// The run's plan against the run: over many random banks, the ".dat" files
// the plan foresees, and their sizes, are the files the conversion writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "driver/converter.h"
#include "driver/run_plan.h"
#include "host/posix_file_system.h"
#include "test_support.h"
#include "xibuild/xi_builder.h"

using namespace fenwaro;
using namespace testing_support;

namespace {

// An instrument of 1 to 4 samples of every kind: 8- and 16-bit, no loop,
// forward and bidirectional loops (some ending at the sample's end), notes
// that name no sample, and a last sample that no note plays whose claimed
// length (a sparse tail of the file) makes the size estimate large, so that
// switches come often while the ".dat" files stay small. Some all-16-bit
// instruments end early and are completed with silence.
void writeRandomInstrument(std::mt19937& random, const std::string& path) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    xibuild::Instrument instrument;
    const int played = pick(1, 3);
    const bool all16 = pick(0, 3) == 0;
    std::int64_t dataBytes = 0;
    for (int i = 0; i < played; ++i) {
        xibuild::Sample sample;
        const bool is16 = all16 || pick(0, 1) == 1;
        int length = pick(0, 2) == 0 ? pick(0, 40) : pick(0, 60'000);
        if (is16) length &= ~1;
        sample.data.resize(static_cast<std::size_t>(length));
        for (auto& b : sample.data) b = static_cast<std::uint8_t>(random());
        sample.type = static_cast<std::uint8_t>((is16 ? 0x10 : 0) | pick(0, 2));
        if (length > 0) {
            sample.loopStart = pick(0, length);
            sample.loopLength = pick(0, 1) == 0 ? length - sample.loopStart : pick(0, length - sample.loopStart);
        }
        dataBytes += length;
        instrument.samples.push_back(sample);
    }
    for (int note = 1; note <= 96;) {
        const int last = std::min(96, note + pick(0, 40));
        // Now and then a note names a sample the file lacks, and plays silence.
        const int sample = pick(0, 9) == 0 ? 200 : pick(0, played - 1);
        xibuild::mapNotes(instrument, note, last, static_cast<std::uint8_t>(sample));
        note = last + 1;
    }
    xibuild::Sample unplayed;
    const int claimed = pick(0, 5) == 0 ? 0 : pick(19'000'000, 24'000'000);
    unplayed.length = claimed;
    instrument.samples.push_back(unplayed);
    const Bytes bytes = xibuild::build(instrument);
    xibuild::writeFile(path, bytes);
    const auto headers = static_cast<std::int64_t>(bytes.size()) - dataBytes;
    std::int64_t size = headers + dataBytes + claimed;
    if (all16 && dataBytes > 0 && pick(0, 1) == 0) size = headers + pick(0, static_cast<int>(dataBytes));
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
}

struct Outcome {
    int exitCode = -1;
    std::string output;
};

Outcome convert(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out);
    PosixFileSystem files;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(cwd);
    ConverterState state(files, console, args);
    const int code = runToExitCode(state);
    std::filesystem::current_path(previous);
    return {code, out.str()};
}

TEST(RunPlan, ForeseesTheDatFilesTheRunWrites) {
    std::mt19937 random(20240521);
    int switches = 0;
    int stops = 0;
    for (int bank = 0; bank < 40; ++bank) {
        SCOPED_TRACE("bank " + std::to_string(bank));
        TempDir dir;
        std::filesystem::create_directories(dir.path() / "xi");
        std::filesystem::create_directories(dir.path() / "out");
        const int instruments = std::uniform_int_distribution<int>(4, 22)(random);
        std::string ini = "Bank=" + std::string(static_cast<std::size_t>(bank % 7), 'b') + "\r\nXI dir=xi\\ \r\nMidi bank=1\r\n";
        for (int i = 0; i < instruments; ++i) {
            // Appended, not "i" + ...: GCC 12 in Release warns wrongly there (-Wrestrict, GCC bug 105651).
            std::string name = "i";
            name.append(std::to_string(i)).append(".xi");
            // Some lines name a file that is missing; some repeat a program.
            if (random() % 8 != 0) writeRandomInstrument(random, (dir.path() / "xi" / name).string());
            const int program = random() % 6 == 0 && i > 0 ? i : i + 1;
            ini += std::to_string(program) + " " + name + "\r\n";
        }
        writeText(dir / "test.ini", ini);
        const std::vector<std::string> args = {"test.ini", "out\\bank"};

        std::istringstream in;
        std::ostringstream out;
        Console console(in, out);
        PosixFileSystem files;
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        std::optional<RunPlan> plan;
        {
            ConverterState state(files, console, args);
            try {
                checkCommandLine(state);
                plan = planRun(state);
            } catch (const Stop&) {
            }
        }
        std::filesystem::current_path(previous);

        const Outcome run = convert(args, dir.path());
        std::map<std::string, std::uintmax_t> written;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "out"))
            if (entry.path().extension() == ".dat") written[entry.path().filename().string()] = entry.file_size();
        if (!plan) {
            // A stop the plan found (ten ".dat" files) leaves nothing behind.
            ++stops;
            EXPECT_EQ(run.exitCode, exitStoppedWithoutResult) << run.output;
            EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out")) << run.output;
            continue;
        }
        EXPECT_TRUE(run.exitCode == exitFinished || run.exitCode == exitSkippedInstruments) << run.output;
        std::map<std::string, std::uintmax_t> foreseen;
        for (const PlannedDatFile& file : plan->datFiles) foreseen[file.name] = static_cast<std::uintmax_t>(file.size);
        EXPECT_EQ(written, foreseen) << run.output;
        switches += static_cast<int>(plan->datFiles.size()) - 1;
    }
    // The banks take every path: several switches, and stops at the tenth file.
    EXPECT_GE(switches, 40);
    EXPECT_GE(stops, 1);
}

}  // namespace
