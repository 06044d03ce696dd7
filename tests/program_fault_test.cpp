// fenwaro-dump (text, JSON, HTML, --fix-envelope-count) and fenwaro-play
// (notes and a MIDI song) run in this process through a file system that
// makes one of their calls fail: every call of a clean run in turn, with EIO,
// and for the runs that write files with ENOSPC too (after which the disk
// stays full). Every run must end with the program's exit code for a failed
// file operation and one line naming the operation, the file and the
// system's reason, or, where the byte files take the failure in their stride
// (a reservation refused), exactly as the clean run; and it must close every
// handle, leave the bank as it was and leave no temporary or broken file.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>

#include "cli_support.h"
#include "dump/fenwaro_dump.h"
#include "figures.h"
#include "host/descriptor_output.h"
#include "host_doubles/faulty_file_system.h"
#include "host/posix_file_system.h"
#if defined(FENWARO_HAVE_SNDFILE)
#include "play/fenwaro_play.h"
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace fenwaro;
using namespace testing_support;

namespace {

namespace fs = std::filesystem;
using Call = FaultyFileSystem::Call;

// Standard error taken for the length of a run.
class CapturedErrors {
public:
    CapturedErrors() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~CapturedErrors() { std::cerr.rdbuf(old_); }
    CapturedErrors(const CapturedErrors&) = delete;
    CapturedErrors& operator=(const CapturedErrors&) = delete;
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

enum class Program { dump, play };

struct Scenario {
    const char* name;
    Program program;
    std::vector<std::string> args;  // names in the test directory, made absolute
    bool writes;                    // fails with ENOSPC as well
};

struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    std::size_t calls = 0;
    std::size_t openHandles = 0;
    std::optional<Call> failedKind;
};

// A piano (one key range, envelope) as program 1 and a kit of two key ranges
// as program 2, converted by fenwaro; old.fff is the same bank with the
// kit's envelope count as older banks wrote it; song.mid plays two notes.
class ProgramFaultTest : public CliTest {
protected:
    void SetUp() override {
        xibuild::Instrument kit = smallInstrument();
        kit.samples.push_back(kit.samples[0]);
        xibuild::mapNotes(kit, 50, 96, 1);
        writeXi("kit.xi", kit);
        xibuild::Instrument piano = smallInstrument();
        piano.samples[0].type = 0x01;
        piano.samples[0].loopStart = 0;
        piano.samples[0].loopLength = 16;
        piano.volumeType = 1;
        piano.volumeEnvelope = {{0, 64}, {20, 0}};
        writeXi("piano.xi", piano);
        writeIni("1 piano.xi\r\n2 kit.xi\r\n");
        ASSERT_EQ(run().exitCode, 0);
        bank = readFile(at("bank.fff"));
        dat = readFile(at("bank.dat"));
        old = bank;
        for (const Chunk& c : allChunks(parseChunks(bank)))
            if (c.id == "ENVP") envelopes.push_back(c);
        ASSERT_EQ(envelopes.size(), 2u);
        old.at(envelopes[1].contentOffset() + 4) = 2;  // the kit's two key ranges
        xibuild::writeFile(at("old.fff"), old);
        // Format 0, 96 ticks a quarter note: keys 60 and 64 for a quarter note each.
        xibuild::writeFile(at("song.mid"), hexBytes("4D 54 68 64 00 00 00 06 00 00 00 01 00 60 "
                                                    "4D 54 72 6B 00 00 00 14 00 90 3C 64 60 80 3C 00 "
                                                    "00 90 40 64 60 80 40 00 00 FF 2F 00"));
        shownPaths = {at("bank.fff"), at("old.fff"), at("old.fff.fix-tmp"), at("out.wav"), at("song.mid"), at("out.html"), "bank.dat"};
        before = entries();
    }

    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
        return names;
    }

    ProgramRun runScenario(const Scenario& s, std::size_t failAt, int error) {
        xibuild::writeFile(at("old.fff"), old);
        fs::remove(at("out.wav"));
        fs::remove(at("out.html"));
        std::vector<std::string> args;
        for (const std::string& a : s.args) args.push_back(a.ends_with(".fff") || a.ends_with(".wav") || a.ends_with(".mid") || a.ends_with(".html") ? at(a) : a);
        FaultyFileSystem files(host);
        if (failAt != 0) files.failCall(failAt, error);
        ProgramRun r;
        if (s.program == Program::dump) {
            std::ostringstream out, err;
            r.exitCode = runFenwaroDump(files, args, out, err, false);
            r.out = out.str();
            r.err = err.str();
        } else {
#if defined(FENWARO_HAVE_SNDFILE)
            CapturedErrors err;
            r.exitCode = runFenwaroPlay(files, args);
            r.err = err.text();
            if (fileExists(at("out.wav"))) {
                const Bytes wav = readFile(at("out.wav"));
                r.out.assign(wav.begin(), wav.end());
            }
#endif
        }
        r.calls = files.calls();
        r.openHandles = files.openHandles();
        if (failAt != 0 && failAt <= files.calls()) r.failedKind = files.kindOf(failAt);
        return r;
    }

    // "" when the run ended as one failed file operation says, else what is wrong.
    std::string failureProblem(const Scenario& s, const ProgramRun& r, int error) const {
        // Every program gives 1 for a failed file operation.
        if (r.exitCode != 1) return "exit code " + std::to_string(r.exitCode);
        const std::vector<std::string> lines = linesOf(r.err);
        if (lines.size() != 1) return std::to_string(lines.size()) + " lines on standard error";
        const std::string prefix = s.program == Program::dump ? "fenwaro-dump: " : "fenwaro-play: ";
        std::string line = lines[0];
        const std::string unchanged = "; " + at("old.fff") + " is unchanged";
        if (line.ends_with(unchanged)) line.resize(line.size() - unchanged.size());
        const std::string reason = std::string(": ") + std::strerror(error);
        const std::size_t failed = line.find(" failed: ");
        if (!line.starts_with(prefix) || failed == std::string::npos || !line.ends_with(reason))
            return "no failed operation with reason" + reason;
        const std::string operation = line.substr(prefix.size(), failed - prefix.size());
        const std::string file = line.substr(failed + 9, line.size() - reason.size() - failed - 9);
        if (!shownPaths.count(file)) return "the line names no file of the run";
        if (operation != operationOf(*r.failedKind) && !(error == ENOSPC && operation == "write"))
            return "the line names " + operation + " for a failed " + nameOf(*r.failedKind);
        return {};
    }

    void everyCallOf(const Scenario& s) {
        SCOPED_TRACE(s.name);
        const ProgramRun clean = runScenario(s, 0, 0);
        ASSERT_EQ(clean.exitCode, 0) << clean.err;
        ASSERT_EQ(clean.openHandles, 0u);
        const Bytes fixed = readFile(at("old.fff"));
        std::size_t failures = 0, inStride = 0, runs = 0;
        std::vector<int> errors{EIO};
        if (s.writes) errors.push_back(ENOSPC);
        for (int error : errors) {
            for (std::size_t n = 1; n <= clean.calls; ++n) {
                const ProgramRun r = runScenario(s, n, error);
                ++runs;
                const std::string where = std::string(std::strerror(error)) + " at call " + std::to_string(n) + " (" +
                                          (r.failedKind ? nameOf(*r.failedKind) : "none") + "): ";
                ASSERT_TRUE(r.failedKind) << where << "fewer calls than the clean run";
                EXPECT_EQ(r.openHandles, 0u) << where << "handles left open";
                EXPECT_EQ(readFile(at("bank.fff")), bank) << where << "the bank changed";
                EXPECT_EQ(readFile(at("bank.dat")), dat) << where << "the .dat file changed";
                std::set<std::string> left = entries();
                if (r.exitCode == 0 && s.program == Program::play) left.erase("out.wav");
                // A report file, when one is left, is whole.
                if (left.count("out.html") != 0) {
                    const Bytes report = readFile(at("out.html"));
                    EXPECT_TRUE(std::string(report.begin(), report.end()).ends_with("</html>\n")) << where << "a cut report";
                    left.erase("out.html");
                }
                EXPECT_EQ(left, before) << where << "files left behind";
                const bool strideKind = *r.failedKind == Call::reserve || *r.failedKind == Call::releaseReserved;
                if (r.exitCode == 0 && strideKind && r.out == clean.out && r.err == clean.err &&
                    readFile(at("old.fff")) == fixed) {
                    ++inStride;
                    continue;
                }
                EXPECT_EQ(readFile(at("old.fff")), old) << where << "a failed fix changed the bank";
                const std::string problem = failureProblem(s, r, error);
                EXPECT_EQ(problem, "") << where << r.err;
                if (problem.empty()) ++failures;
            }
        }
        EXPECT_GT(failures, 0u);
        reportFigure(std::string("program faults (") + s.name + "): " + std::to_string(clean.calls) + " calls, " +
                     std::to_string(runs) + " runs: " + std::to_string(failures) + " failed operations, " +
                     std::to_string(inStride) + " taken in stride; no handle left open, no file left or damaged");
    }

    PosixFileSystem host;
    Bytes bank, dat, old;
    std::vector<Chunk> envelopes;
    std::set<std::string> shownPaths;
    std::set<std::string> before;
};

TEST_F(ProgramFaultTest, DumpText) { everyCallOf({"dump text", Program::dump, {"bank.fff"}, false}); }
TEST_F(ProgramFaultTest, DumpJson) { everyCallOf({"dump JSON", Program::dump, {"--json", "bank.fff"}, false}); }
TEST_F(ProgramFaultTest, DumpHtml) { everyCallOf({"dump HTML", Program::dump, {"--html", "bank.fff"}, false}); }
TEST_F(ProgramFaultTest, DumpHtmlToAFile) {
    everyCallOf({"dump HTML to a file", Program::dump, {"--html", "-o", "out.html", "bank.fff"}, true});
}
TEST_F(ProgramFaultTest, FixEnvelopeCount) {
    everyCallOf({"fix", Program::dump, {"--fix-envelope-count", "old.fff"}, true});
}
#if defined(FENWARO_HAVE_SNDFILE)
TEST_F(ProgramFaultTest, PlayNotes) {
    everyCallOf({"play notes", Program::play, {"bank.fff", "out.wav", "-p", "2", "-k", "40,80", "-d", "0.2", "-r", "0.1"}, true});
}
TEST_F(ProgramFaultTest, PlayMidi) {
    everyCallOf({"play MIDI", Program::play, {"bank.fff", "out.wav", "-m", "song.mid", "-r", "0.1"}, true});
}
#endif

// A .dat file that cannot be examined (here its stat fails with EIO) is a
// finding of the report and the exit code for a file that cannot be read,
// not an abort; the report shows all the rest.
TEST_F(ProgramFaultTest, AnUnreadableDatFileIsAFinding) {
    const Chunk data = parseChunks(bank).at(0).children.at(1);
    const Scenario text{"dump text", Program::dump, {"bank.fff"}, false};
    const ProgramRun clean = runScenario(text, 0, 0);
    std::optional<ProgramRun> found;
    for (std::size_t n = 1; n <= clean.calls && !found; ++n) {
        const ProgramRun r = runScenario(text, n, EIO);
        if (*r.failedKind == Call::status && r.err.find("bank.dat") != std::string::npos) found = r;
    }
    ASSERT_TRUE(found) << "no stat of bank.dat in " << clean.calls << " calls";
    EXPECT_EQ(found->exitCode, 1);
    EXPECT_EQ(found->err, "fenwaro-dump: stat failed: bank.dat: Input/output error\n");
    EXPECT_NE(found->out.find("\nERROR @" + std::to_string(data.offset) +
                              ": DATA names \"bank.dat\", which cannot be examined: stat failed: bank.dat: "
                              "Input/output error\nchecks: not complete, 1 file beside the bank could not be examined\n"),
              std::string::npos)
        << found->out;
    EXPECT_NE(found->out.find("  PROG @"), std::string::npos) << found->out;
}

// Where standard output is the product, a write to it that fails is a
// failed file operation: here standard output is /dev/full.
TEST_F(ProgramFaultTest, AFailedWriteToStandardOutputIsAFailure) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{at("bank.fff")}, {"--json", at("bank.fff")}, {"--html", at("bank.fff")},
          {"--fix-envelope-count", at("old.fff")}}) {
        xibuild::writeFile(at("old.fff"), old);
        const int descriptor = ::open("/dev/full", O_WRONLY);
        ASSERT_GE(descriptor, 0);
        int exitCode = -1;
        std::ostringstream err;
        {
            DescriptorOutput sink(descriptor);
            std::ostream out(&sink);
            exitCode = runFenwaroDump(host, args, out, err, false);
        }
        ::close(descriptor);
        EXPECT_EQ(exitCode, 1) << args.front();
        EXPECT_EQ(err.str(), "fenwaro-dump: write failed: standard output: No space left on device\n") << args.front();
    }
    // The real program, as a shell runs it.
    const std::string command = std::string("'") + FENWARO_DUMP_BINARY + "' --html '" + at("bank.fff") +
                                "' >/dev/full 2>'" + at("err.txt") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const Bytes err = readFile(at("err.txt"));
    EXPECT_EQ(std::string(err.begin(), err.end()), "fenwaro-dump: write failed: standard output: No space left on device\n");
}

// An output that is no file of the run's, here a device like /dev/full made
// in the test's own directory, is not removed when writing to it fails.
TEST_F(ProgramFaultTest, ADeviceGivenAsTheOutputStays) {
    const std::string device = at("full");
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "mknod needs root";
    std::vector<std::pair<std::string, std::vector<std::string>>> runs{
        {FENWARO_DUMP_BINARY, {"--html", "--no-audio", "-o", device, at("bank.fff")}}};
#if defined(FENWARO_HAVE_SNDFILE)
    runs.push_back({FENWARO_PLAY_BINARY, {at("bank.fff"), device, "-p", "2", "-k", "40", "-d", "0.1"}});
#endif
    for (const auto& [program, args] : runs) {
        const RunResult r = runProgram(program, dir.path(), args);
        EXPECT_EQ(r.exitCode, 1) << program << ": " << r.output;
        EXPECT_NE(r.output.find("No space left on device"), std::string::npos) << program << ": " << r.output;
        struct stat after {};
        ASSERT_EQ(::stat(device.c_str(), &after), 0) << program << " removed the device";
        EXPECT_TRUE(S_ISCHR(after.st_mode)) << program << " put a file in the device's place";
    }
}

}  // namespace
