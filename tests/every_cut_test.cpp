// A small but complete bank (two sections, 8-bit and 16-bit samples, loops,
// envelopes) converted once freely and then under a file size limit of every
// N bytes up to its largest output file: each run must stop by its own
// decision and leave only prefixes of the free run's files.

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "cli_support.h"
#include "figures.h"
#include "full_disk_rules.h"

using namespace testing_support;

namespace {

class EveryCutTest : public CliTest {
protected:
    void SetUp() override {
        writeTwoSectionLibrary(dir.path().string(), defaultHeader);
        std::filesystem::create_directories(at("free"));
        const RunResult r = run({"test.ini", "free\\bank"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::map<std::string, Bytes> files;
        for (const char* name : {"bank.fff", "bank.dat", "ban2.dat"}) files[name] = readFile(at(std::string("free/") + name));
        ASSERT_EQ(parseChunks(files["bank.fff"]).size(), 2u);
        expectConsistentBank("free/bank.fff");
        full.emplace(std::move(files));
    }

    // What is wrong with the files and the ending of a run, or "".
    std::string checkCut(const std::string& dirName, const RunResult& r) {
        if (r.signal != 0) return "ended by signal " + std::to_string(r.signal);
        bool someShort = false;
        if (std::string problem = full->prefixProblem(at(dirName), someShort); !problem.empty()) return problem;
        return fullDiskEndingProblem(r.exitCode, r.output, someShort);
    }

    std::optional<CompleteRun> full;
};

TEST_F(EveryCutTest, NothingWrittenIsLostAtAnyCut) {
    std::size_t largest = 0;
    for (const auto& entry : full->files()) largest = std::max(largest, entry.second.size());

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failedOperations{0};
    std::mutex lock;
    std::vector<std::string> problems;
    auto worker = [&] {
        for (std::size_t limit; (limit = next++) <= largest;) {
            const std::string dirName = "cut" + std::to_string(limit);
            std::filesystem::create_directories(at(dirName));
            const RunResult r = runFenwaro(dir.path(), {"test.ini", dirName + "\\bank"}, {}, limit);
            if (r.exitCode == 1) ++failedOperations;
            const std::string problem = checkCut(dirName, r);
            std::filesystem::remove_all(at(dirName));
            if (!problem.empty()) {
                std::lock_guard<std::mutex> guard(lock);
                problems.push_back("limit " + std::to_string(limit) + ": " + problem);
            }
        }
    };
    std::vector<std::thread> threads;
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();

    for (const std::string& p : problems) ADD_FAILURE() << p;
    EXPECT_TRUE(problems.empty());
    reportFigure("full disk: " + std::to_string(largest + 1) + " cut points tried (0 to " + std::to_string(largest) +
                 " bytes), " + std::to_string(problems.size()) + " lost or damaged anything; " +
                 std::to_string(failedOperations.load()) + " of them ended as a failed write of the section header or a sample tail");
}

}  // namespace
