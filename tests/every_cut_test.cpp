// A small but complete bank (two sections, 8-bit and 16-bit samples, loops,
// envelopes) converted once freely and then under a file size limit of every
// N bytes up to its largest output file: each run must stop by its own
// decision and leave only prefixes of the free run's files.

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "cli_support.h"
#include "figures.h"

using namespace testing_support;

namespace {

// A length field of the free run's bank: where it is, what it holds there,
// and where the content it measures begins.
struct LengthField {
    std::size_t offset;
    std::uint32_t fullLength;
};

std::vector<LengthField> lengthFields(const Bytes& bank) {
    std::vector<LengthField> fields;
    for (const Chunk& c : allChunks(parseChunks(bank))) fields.push_back({c.offset + 4, c.length});
    return fields;
}

const char* const fullDiskLines[] = {"ERROR: Out of HD space!", "Error: Out of HD space!", "2Error: Out of HD space!",
                                     "Not enought diskspace to continue process"};

class EveryCutTest : public CliTest {
protected:
    void SetUp() override {
        xibuild::Instrument a;  // 8-bit forward loop, envelope on
        xibuild::Sample s8;
        for (int i = 0; i < 40; ++i) s8.data.push_back(static_cast<std::uint8_t>(i * 7));
        s8.type = 0x01;
        s8.loopStart = 30;
        s8.loopLength = 10;
        a.samples.push_back(s8);
        a.volumeEnvelope = {{0, 64}, {20, 10}};
        a.volumeType = 1;
        writeXi("a.xi", a);

        xibuild::Instrument b;  // 16-bit bidirectional loop and a second sample, envelope with sustain
        xibuild::Sample s16;
        for (int i = 0; i < 30; ++i) s16.data.push_back(static_cast<std::uint8_t>(i * 13));
        s16.type = 0x12;
        s16.loopStart = 10;
        s16.loopLength = 20;
        xibuild::Sample other;
        other.data.assign(12, 3);
        b.samples = {s16, other};
        xibuild::mapNotes(b, 40, 70, 1);
        b.volumeEnvelope = {{0, 0}, {5, 64}, {30, 20}};
        b.volumeSustainPoint = 1;
        b.volumeType = 3;
        writeXi("b.xi", b);

        // c.xi is large enough on disk (sparse) to begin a second section.
        xibuild::Instrument c;
        xibuild::Sample s;
        s.data.assign(20, 5);
        s.type = 0x02;
        s.loopStart = 4;
        s.loopLength = 16;
        c.samples.push_back(s);
        writeXi("c.xi", c);
        std::filesystem::resize_file(at("xi/c.xi"), 20'000'000);

        writeIni("1 a.xi\r\n2 b.xi\r\n3 c.xi\r\n4 a.xi\r\n");
        std::filesystem::create_directories(at("free"));
        const RunResult r = run({"test.ini", "free\\bank"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        for (const char* name : {"bank.fff", "bank.dat", "ban2.dat"}) full[name] = readFile(at(std::string("free/") + name));
        ASSERT_EQ(parseChunks(full["bank.fff"]).size(), 2u);
        expectConsistentBank("free/bank.fff");
    }

    // What is wrong with the files of a run cut at `limit`, or "".
    std::string checkCut(std::size_t limit, const std::string& dirName, const RunResult& r) {
        if (r.signal != 0) return "ended by signal " + std::to_string(r.signal);
        bool short_ = false;
        for (const auto& [name, bytes] : full) {
            const std::string path = at(dirName + "/" + name);
            if (!fileExists(path)) continue;
            const Bytes got = readFile(path);
            if (got.size() > bytes.size()) return name + " is longer than in the free run";
            if (got.size() < bytes.size()) short_ = true;
            for (std::size_t i = 0; i < got.size(); ++i) {
                if (got[i] != bytes[i] && !(name == "bank.fff" && inLengthField(i))) {
                    return name + " differs at byte " + std::to_string(i);
                }
            }
            if (name == "bank.fff") {
                for (const LengthField& f : fields) {
                    if (f.offset >= got.size()) continue;
                    const std::uint32_t cut = limit > f.offset + 4 ? static_cast<std::uint32_t>(limit - f.offset - 4) : 0;
                    bool matches = false;
                    for (std::uint32_t allowed : {f.fullLength, 0u, cut}) {
                        bool prefix = true;
                        for (std::size_t k = 0; k < 4 && f.offset + k < got.size(); ++k)
                            prefix = prefix && got[f.offset + k] == static_cast<std::uint8_t>(allowed >> (8 * k));
                        matches = matches || prefix;
                    }
                    if (!matches) return "length field at " + std::to_string(f.offset) + " holds no length it may hold";
                }
            }
        }
        if (r.exitCode == 0 || r.exitCode == 3) {
            bool reported = false;
            for (const char* line : fullDiskLines) reported = reported || r.output.find(line) != std::string::npos;
            if (short_ && !reported) return "an output came out short without a full-disk line";
            if (!short_ && reported) return "a full-disk line although nothing came out short";
            // A full-disk line ends the run without a finished bank.
            if (reported != (r.exitCode == 3)) return "exit code " + std::to_string(r.exitCode) + ": " + r.output;
            return {};
        }
        // Where the bank's layout or a sample's tail must be written whole, a
        // full disk is a failed write of that file.
        if (r.exitCode == 1 && r.output.find(" File too large\n") != std::string::npos &&
            r.output.find("ERROR: write failed: ") != std::string::npos && short_)
            return {};
        return "exit code " + std::to_string(r.exitCode) + ": " + r.output;
    }

    bool inLengthField(std::size_t i) const {
        for (const LengthField& f : fields) {
            if (i >= f.offset && i < f.offset + 4) return true;
        }
        return false;
    }

    std::map<std::string, Bytes> full;
    std::vector<LengthField> fields;
};

TEST_F(EveryCutTest, NothingWrittenIsLostAtAnyCut) {
    fields = lengthFields(full["bank.fff"]);
    std::size_t largest = 0;
    for (const auto& entry : full) largest = std::max(largest, entry.second.size());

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
            const std::string problem = checkCut(limit, dirName, r);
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
