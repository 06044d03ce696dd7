// The two-section bank converted in this process through a file system that
// makes one of its calls fail: every call of a clean run in turn, once with
// EIO and once with ENOSPC (after which the disk stays full). Every run must
// end as a failed file operation naming the operation, the file and the
// reason, or as the full-disk rules say, or, where the byte files take the
// failure in their stride (a reservation refused), as the clean run; and it
// must close every handle and leave only prefixes of the clean run's files.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include "driver/converter.h"
#include "figures.h"
#include "full_disk_rules.h"
#include "host_doubles/faulty_file_system.h"
#include "host/posix_file_system.h"

using namespace fenwaro;
using namespace testing_support;

namespace {

using Call = FaultyFileSystem::Call;

struct Setup {
    const char* name;
    std::size_t bufferBytes;
    bool reservations;
};

struct Conversion {
    int exitCode = -1;
    std::string output;
    std::size_t calls = 0;
    std::size_t openHandles = 0;
    std::optional<Call> failedKind;
    std::vector<std::string> notOnDisk;  // open output files whose last bytes did not reach the disk
};

class FaultTest : public ::testing::TestWithParam<Setup> {
protected:
    void SetUp() override {
        root = dir.path().string();
        writeTwoSectionLibrary(root, "Bank=Test\r\nXI dir=" + root + "/xi/ here\r\nMidi bank=1\r\n");
        clean = convert(0, 0);
        ASSERT_EQ(clean.exitCode, 0) << clean.output;
        ASSERT_EQ(clean.openHandles, 0u);
        std::map<std::string, Bytes> files;
        for (const char* name : {"bank.fff", "bank.dat", "ban2.dat"}) files[name] = readFile(root + "/out/" + name);
        ASSERT_EQ(parseChunks(files["bank.fff"]).size(), 2u);
        complete.emplace(std::move(files));
        for (const char* name : {"test.ini", "xi/a.xi", "xi/b.xi", "xi/c.xi", "out/bank.fff", "out/bank.dat", "out/ban2.dat"})
            shownPaths.insert(root + "/" + name);
    }

    // One conversion into a fresh out/, call number failAt failing with `error` (none for 0).
    Conversion convert(std::size_t failAt, int error) {
        std::filesystem::remove_all(root + "/out");
        std::filesystem::create_directories(root + "/out");
        FaultyFileSystem files(host, GetParam().bufferBytes);
        if (!GetParam().reservations) files.withoutReservations();
        if (failAt != 0) files.failCall(failAt, error);
        std::istringstream in;
        std::ostringstream out;
        Console console(in, out);
        Conversion run;
        {
            ConverterState state(files, console, {root + "/test.ini", root + "/out/bank"});
            run.exitCode = runToExitCode(state);
            // What the program wrote before it stopped is on disk.
            for (const ByteFile* file : {&state.fffFile, &state.datFile}) {
                if (file->isOpen() && file->size() != static_cast<std::int64_t>(std::filesystem::file_size(file->shownPath())))
                    run.notOnDisk.push_back(file->shownPath());
            }
        }
        run.output = out.str();
        run.calls = files.calls();
        run.openHandles = files.openHandles();
        if (failAt != 0 && failAt <= files.calls()) run.failedKind = files.kindOf(failAt);
        return run;
    }

    // One line "ERROR: <operation> failed: <file>: <reason>" after lines of the
    // clean run; "" when it is so.
    std::string failedOperationProblem(const Conversion& run, int error) const {
        const std::vector<std::string> lines = linesOf(run.output);
        const std::vector<std::string> cleanLines = linesOf(clean.output);
        if (lines.empty()) return "no line";
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (i >= cleanLines.size() || lines[i] != cleanLines[i]) return "line " + std::to_string(i) + " is not the clean run's: " + lines[i];
        }
        const std::string& last = lines.back();
        const std::string reason = std::string(": ") + std::strerror(error);
        const std::size_t failed = last.find(" failed: ");
        if (!last.starts_with("ERROR: ") || failed == std::string::npos || !last.ends_with(reason))
            return "last line is no failed operation with reason" + reason + ": " + last;
        const std::string operation = last.substr(7, failed - 7);
        const std::string file = last.substr(failed + 9, last.size() - reason.size() - failed - 9);
        if (!shownPaths.count(file)) return "the line names no file of the run: " + last;
        const bool named = operation == operationOf(*run.failedKind) || (error == ENOSPC && operation == "write");
        if (!named) return "the line names " + operation + " for a failed " + nameOf(*run.failedKind) + ": " + last;
        return {};
    }

    PosixFileSystem host;
    TempDir dir;
    std::string root;
    Conversion clean;
    std::optional<CompleteRun> complete;
    std::set<std::string> shownPaths;
};

TEST_P(FaultTest, EveryFailedCallEndsCleanly) {
    std::size_t failedOperations = 0, fullDiskStops = 0, takenInStride = 0;
    for (int error : {EIO, ENOSPC}) {
        for (std::size_t n = 1; n <= clean.calls; ++n) {
            const Conversion run = convert(n, error);
            const std::string at = std::string(std::strerror(error)) + " at call " + std::to_string(n) + " (" +
                                   (run.failedKind ? nameOf(*run.failedKind) : "none") + "): ";
            ASSERT_TRUE(run.failedKind) << at << "the run made fewer calls than the clean run";
            EXPECT_EQ(run.openHandles, 0u) << at << "handles left open";
            EXPECT_TRUE(run.notOnDisk.empty()) << at << run.notOnDisk.front() << " holds less than was written to it";
            bool someShort = false;
            const std::string damage = complete->prefixProblem(root + "/out", someShort);
            EXPECT_EQ(damage, "") << at << run.output;

            const Call kind = *run.failedKind;
            const bool strideKind = kind == Call::reserve || kind == Call::releaseReserved ||
                                    (error == ENOSPC && kind == Call::write);
            if (run.exitCode == 0 && !someShort && run.output == clean.output) {
                EXPECT_TRUE(strideKind) << at << "the failure went unnoticed";
                ++takenInStride;
            } else if (run.exitCode == 1 && failedOperationProblem(run, error).empty()) {
                ++failedOperations;
            } else if (error == ENOSPC && someShort && fullDiskEndingProblem(run.exitCode, run.output, someShort).empty()) {
                ++fullDiskStops;
            } else {
                ADD_FAILURE() << at << "exit code " << run.exitCode << ", " << failedOperationProblem(run, error) << "\n"
                              << run.output;
            }
        }
    }
    EXPECT_GT(failedOperations, 0u);
    reportFigure(std::string("faults (") + GetParam().name + "): " + std::to_string(clean.calls) +
                 " calls x 2 errors, all ended cleanly: " + std::to_string(failedOperations) + " failed operations, " +
                 std::to_string(fullDiskStops) + " full-disk stops, " + std::to_string(takenInStride) +
                 " taken in stride; no handle left open, no file damaged");
}

INSTANTIATE_TEST_SUITE_P(Setups, FaultTest,
                         ::testing::Values(Setup{"1 MiB buffers, reservations", FileSystem::defaultBufferBytes, true},
                                           Setup{"64-byte buffers, reservations", 64, true},
                                           Setup{"no reservations, writes as they come", FileSystem::defaultBufferBytes, false}),
                         [](const auto& info) {
                             return std::string(info.param.bufferBytes == 64 ? "SmallBuffers"
                                                : info.param.reservations ? "Buffered"
                                                                          : "WriteThrough");
                         });

}  // namespace
