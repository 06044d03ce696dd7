// A real full disk: the binary converts into a small tmpfs that this test
// mounts, at sizes spread over the whole conversion, so that ENOSPC comes from
// the kernel. The bank is large (more than 1 MiB of .dat file from large
// samples, then more than 1 MiB of .fff file from instruments of many key
// ranges), so that the disk fills deep inside each file. Every run must end
// as the full-disk rules say and leave prefixes of the complete run's files;
// and it must end exactly as the same conversion does when it writes call by
// call (as on a file system without reservations), so that gathering writes
// moves no full disk to another call.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>

#include "cli_support.h"
#include "driver/converter.h"
#include "figures.h"
#include "full_disk_rules.h"
#include "host_doubles/faulty_file_system.h"
#include "host/posix_file_system.h"

using namespace testing_support;

namespace {

constexpr std::size_t mebibyte = 1 << 20;
// A bank file cannot reach 1 MiB: 128 programs of 96 key ranges are about 560 KB.
constexpr std::size_t deepInBankFrom = 512 * 1024;

// A tmpfs mounted on a directory for as long as the object lives.
class Tmpfs {
public:
    explicit Tmpfs(std::string directory) : directory_(std::move(directory)) {
        std::filesystem::create_directories(directory_);
        if (::mount("tmpfs", directory_.c_str(), "tmpfs", 0, "size=4k") != 0) error_ = errno;
    }
    ~Tmpfs() {
        if (mounted()) ::umount2(directory_.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool mounted() const { return error_ == 0; }
    std::string failure() const { return "cannot mount a tmpfs: " + std::string(std::strerror(error_)); }
    // Empties the file system and gives it `kibibytes` of room.
    void resize(std::size_t kibibytes) const {
        for (const auto& entry : std::filesystem::directory_iterator(directory_)) std::filesystem::remove_all(entry);
        const std::string options = "size=" + std::to_string(kibibytes) + "k";
        if (::mount("tmpfs", directory_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) != 0)
            throw std::runtime_error("remount failed: " + std::string(std::strerror(errno)));
    }

private:
    std::string directory_;
    int error_ = 0;
};

struct Ending {
    int exitCode = -1;
    std::string output;
    std::map<std::string, Bytes> files;
    bool operator==(const Ending&) const = default;
};

std::map<std::string, Bytes> filesIn(const std::string& directory) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        files[entry.path().filename().string()] = readFile(entry.path().string());
    return files;
}

class TmpfsTest : public CliTest {
protected:
    void SetUp() override {
        // Large samples first: the .dat file passes 1 MiB while the bank is small.
        xibuild::Instrument big;
        for (std::uint8_t kind : {std::uint8_t{0x12}, std::uint8_t{0x01}, std::uint8_t{0x00}}) {
            xibuild::Sample s;
            s.data.resize(450'000);
            for (std::size_t i = 0; i < s.data.size(); ++i) s.data[i] = static_cast<std::uint8_t>(i * 7 + kind);
            s.type = kind;
            s.loopStart = 300'000;
            s.loopLength = 150'000;
            big.samples.push_back(s);
        }
        for (int i = 0; i < 3; ++i) xibuild::mapNotes(big, 1 + 32 * i, 32 + 32 * i, static_cast<std::uint8_t>(i));
        big.volumeEnvelope = {{0, 0}, {10, 64}, {50, 20}};
        big.volumeType = 1;
        writeXi("big.xi", big);
        // Then 96 key ranges an instrument, about 4.4 KB of bank each, on
        // every other program: a bank of one MIDI bank's 128 programs comes to
        // about 560 KB, the largest a configuration can make.
        xibuild::Instrument keys;
        for (int i = 0; i < 2; ++i) {
            xibuild::Sample s;
            s.data.assign(16, static_cast<std::uint8_t>(i + 1));
            s.type = static_cast<std::uint8_t>(i == 0 ? 0x02 : 0x10);
            s.loopLength = 16;
            keys.samples.push_back(s);
        }
        for (int note = 1; note <= 96; ++note) xibuild::mapNotes(keys, note, note, static_cast<std::uint8_t>(note % 2));
        writeXi("keys.xi", keys);
        std::string lines = "1 big.xi\r\n";
        for (int program = 2; program <= 128; ++program) lines += std::to_string(program) + " keys.xi\r\n";
        writeText(at("test.ini"), "Bank=Full disk\r\nXI dir=" + at("xi") + "/ here\r\nMidi bank=3\r\n" + lines);

        std::filesystem::create_directories(at("free"));
        const RunResult r = run({at("test.ini"), at("free") + "/bank"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        completeFiles = filesIn(at("free"));
        ASSERT_GT(completeFiles["bank.fff"].size(), deepInBankFrom + 32 * 1024);
        ASSERT_GT(completeFiles["bank.dat"].size(), mebibyte + 64 * 1024);
        complete.emplace(completeFiles);
    }

    Ending runBinary(const std::string& disk) {
        const RunResult r = runFenwaro(dir.path(), {at("test.ini"), disk + "/bank"});
        if (r.signal != 0) throw std::runtime_error("ended by signal " + std::to_string(r.signal));
        return {r.exitCode, r.output, filesIn(disk)};
    }

    // The same conversion in this process on a file system of buffers of no
    // size: every write and read goes to the operating system as it comes.
    Ending runCallByCall(const std::string& disk) {
        fenwaro::PosixFileSystem host;
        fenwaro::FaultyFileSystem files(host, 0);
        std::istringstream in;
        std::ostringstream out;
        fenwaro::Console console(in, out);
        Ending ending;
        {
            fenwaro::ConverterState state(files, console, {at("test.ini"), disk + "/bank"});
            ending.exitCode = fenwaro::runToExitCode(state);
        }
        ending.output = out.str();
        ending.files = filesIn(disk);
        return ending;
    }

    std::map<std::string, Bytes> completeFiles;
    std::optional<CompleteRun> complete;
};

TEST_F(TmpfsTest, FullDiskAtSizesOverTheWholeConversion) {
    Tmpfs disk(at("disk"));
    if (!disk.mounted()) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") FAIL() << disk.failure();
        GTEST_SKIP() << disk.failure();
    }
    const std::size_t datKiB = completeFiles["bank.dat"].size() / 1024;
    const std::size_t totalKiB = (completeFiles["bank.dat"].size() + completeFiles["bank.fff"].size()) / 1024;
    std::vector<std::size_t> sizes;  // KiB of room, in whole pages
    for (std::size_t k = 4; k < totalKiB + 64; k += (totalKiB / 24) & ~std::size_t{3}) sizes.push_back(k);
    for (std::size_t k = 1028; k < datKiB; k += 32) sizes.push_back(k);             // the .dat file past 1 MiB
    for (std::size_t k = datKiB + deepInBankFrom / 1024 + 8; k < totalKiB + 8; k += 12) sizes.push_back(k);  // the bank past 512 KiB

    std::size_t deepInDat = 0, deepInBank = 0, failedWrites = 0, finished = 0;
    std::size_t deepestDat = 0, deepestBank = 0;
    for (std::size_t kib : sizes) {
        disk.resize(kib);
        const Ending binary = runBinary(at("disk"));
        bool someShort = false;
        const std::string where = std::to_string(kib) + " KiB of room: ";
        EXPECT_EQ(complete->prefixProblem(at("disk"), someShort), "") << where << binary.output;
        EXPECT_EQ(fullDiskEndingProblem(binary.exitCode, binary.output, someShort), "") << where;
        disk.resize(kib);
        const Ending callByCall = runCallByCall(at("disk"));
        auto tail = [](const std::string& text) { return text.substr(text.size() - std::min<std::size_t>(text.size(), 160)); };
        EXPECT_EQ(binary.exitCode, callByCall.exitCode) << where;
        EXPECT_TRUE(binary.output == callByCall.output)
            << where << "the output ends\n" << tail(binary.output) << "and written call by call\n" << tail(callByCall.output);
        EXPECT_TRUE(binary.files == callByCall.files) << where << "the files differ from those written call by call";

        if (!someShort) ++finished;
        if (binary.exitCode == 1) ++failedWrites;
        const std::size_t dat = binary.files.count("bank.dat") ? binary.files.at("bank.dat").size() : 0;
        const std::size_t bank = binary.files.count("bank.fff") ? binary.files.at("bank.fff").size() : 0;
        // The large samples come first, while the bank is small; then the
        // bank grows with every instrument.
        if (dat < completeFiles["bank.dat"].size() && dat > mebibyte && bank < 64 * 1024) {
            ++deepInDat;
            deepestDat = std::max(deepestDat, dat);
        }
        if (bank < completeFiles["bank.fff"].size() && bank > deepInBankFrom) {
            ++deepInBank;
            deepestBank = std::max(deepestBank, bank);
        }
    }
    EXPECT_GT(deepInDat, 0u);
    EXPECT_GT(deepInBank, 0u);
    reportFigure("real full disk: " + std::to_string(sizes.size()) + " tmpfs sizes from 4 KiB to " +
                 std::to_string(sizes.back()) + " KiB, each ending as the full-disk rules say and as the same run " +
                 "written call by call; " + std::to_string(deepInDat) + " stopped in the .dat file past 1 MiB (up to " +
                 std::to_string(deepestDat) + " bytes), " + std::to_string(deepInBank) +
                 " in the .fff file past 512 KiB (up to " + std::to_string(deepestBank) + " bytes), " +
                 std::to_string(failedWrites) + " as a failed write of a header or tail, " + std::to_string(finished) +
                 " had room enough");
}

}  // namespace
