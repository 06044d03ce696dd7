#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host_doubles/faulty_file_system.h"
#include "host/posix_file_system.h"
#include "state/converter_state.h"
#include "host/stop.h"

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

struct RunResult {
    int exitCode = -1;     // when the process exited
    int signal = 0;        // when a signal ended it
    std::string output;    // standard output and standard error
};

// Runs the fenwaro binary in cwd with the arguments and the given standard
// input; a file size limit makes every file it writes stop short there.
RunResult runFenwaro(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                     const std::string& input = {}, std::optional<rlim_t> fileSizeLimit = {});
// The same for another program of the project.
RunResult runProgram(const std::string& program, const std::filesystem::path& cwd, const std::vector<std::string>& args,
                     const std::string& input = {}, std::optional<rlim_t> fileSizeLimit = {});
// The shell command that runs `program` as runProgram does (through the
// target's emulator in a cross build), for a test that runs it under another program.
std::string shellCommandOf(const std::string& program);

Bytes readFile(const std::string& path);
void writeText(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);

std::uint16_t le16(const Bytes& b, std::size_t at);
std::uint32_t le32(const Bytes& b, std::size_t at);
Bytes hexBytes(const std::string& hex);  // "01 05 FF" -> bytes
Bytes slice(const Bytes& b, std::size_t at, std::size_t count);

// The chunk tree of a bank file: FFFF chunks hold chunks, PROG chunks hold
// an 8-byte header and then chunks.
struct Chunk {
    std::string id;
    std::size_t offset = 0;  // of the id
    std::uint32_t length = 0;
    std::vector<Chunk> children;
    std::size_t contentOffset() const { return offset + 8; }
};
std::vector<Chunk> parseChunks(const Bytes& bank);
// Every chunk of the tree, depth first, parents before their children.
std::vector<Chunk> allChunks(const std::vector<Chunk>& tree);

// A ConverterState for calling the converter's steps directly, with its
// console captured and its files in a temporary directory.
struct StateFixture {
    StateFixture();
    std::istringstream in;
    std::ostringstream out;
    fenwaro::Console console;
    // The host's files, written call by call as on a file system without
    // reservations, so that a test reads what a step wrote as soon as it returns.
    fenwaro::PosixFileSystem host;
    fenwaro::FaultyFileSystem files{host};
    fenwaro::ConverterState state;
    TempDir dir;
    std::string output() const { return out.str(); }
    // Creates the bank and ".dat" files in the temporary directory.
    void createOutputs();
};

// The lines of a program's output, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// The operation a failed call of the file system is reported as ("" for
// the reservations, which never end a run).
std::string operationOf(fenwaro::FaultyFileSystem::Call call);

}  // namespace testing_support
