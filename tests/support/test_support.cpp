/*
 * Runs the project's programs as child processes for the tests and supplies the helpers that check
 * what they leave behind. A run passes through the command lookup, which may put an emulator in
 * front, then fork and exec, and comes back as one captured text with an exit code or a signal.
 * The byte and chunk helpers read bank files back as a tree and throw on malformed input, so a bad
 * file fails a test instead of giving a wrong value. The fixture serves tests that call converter
 * steps in-process, with no child at all.
 */
#include "test_support.h"

#include "host/little_endian.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and path_ is
    // taken only after the call, when the real name is known.
    std::string pattern = (std::filesystem::temp_directory_path() / "fenwaro-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing, which inside a destructor
    // would end the whole test process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

RunResult runFenwaro(const std::filesystem::path& cwd, const std::vector<std::string>& args, const std::string& input,
                     std::optional<rlim_t> fileSizeLimit) {
    return runProgram(FENWARO_BINARY, cwd, args, input, fileSizeLimit);
}

namespace {

// In the Linux build of a cross build, the project's programs are the
// target's, run through its emulator ("qemu-aarch64|-L|/usr/aarch64-linux-gnu").
std::vector<std::string> commandOf(const std::string& program) {
#ifdef FENWARO_EMULATOR
    const std::string targetPrograms[] = {FENWARO_BINARY, FENWARO_DUMP_BINARY,
#ifdef FENWARO_PLAY_BINARY
                                          FENWARO_PLAY_BINARY,
#endif
#ifdef FENWARO_IMPORT_BINARY
                                          FENWARO_IMPORT_BINARY,
#endif
    };
    // The match is by the exact path string. A program that isn't listed, such as the build
    // machine's own binary, falls through to the plain command and runs natively.
    if (std::find(std::begin(targetPrograms), std::end(targetPrograms), program) != std::end(targetPrograms)) {
        std::vector<std::string> command;
        std::string emulator = FENWARO_EMULATOR;
        for (std::size_t from = 0;;) {
            const std::size_t bar = emulator.find('|', from);
            // The example above gives three words, with the program added as the fourth. For the
            // last word bar is npos, and substr cuts the huge count down to the rest of the
            // string.
            command.push_back(emulator.substr(from, bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        command.push_back(program);
        return command;
    }
#endif
    return {program};
}

// Console lines end in CR LF on Windows; the tests read them as lines.
void normaliseLineEnds(std::string& output) {
#ifdef FENWARO_TARGET_CRLF
    std::string lines;
    for (std::size_t i = 0; i < output.size(); ++i) {
        // Only a CR directly before an LF is dropped, so a lone CR stays visible to the tests.
        if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') continue;
        lines += output[i];
    }
    output = lines;
#else
    (void)output;
#endif
}

}  // namespace

RunResult runProgram(const std::string& program, const std::filesystem::path& cwd, const std::vector<std::string>& args,
                     const std::string& input, std::optional<rlim_t> fileSizeLimit) {
    // Standard input comes from an unlinked temporary file, so a file size
    // limit on the child does not touch it.
    char inputName[] = "/tmp/fenwaro-stdin-XXXXXX";
    int inputFd = ::mkstemp(inputName);
    if (inputFd < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(inputName);
    // Writing leaves the file offset at the end, and the child shares that offset, so without the
    // rewind that follows it would find its input already used up.
    if (::write(inputFd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw std::runtime_error("writing standard input failed");
    ::lseek(inputFd, 0, SEEK_SET);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");

    std::vector<std::string> argvStrings = commandOf(program);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    // These pointers refer into argvStrings, which must not change from here until exec. The
    // closing null pointer marks the end of the list for execvp.
    std::vector<char*> argv;
    for (auto& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // Both output streams go into the one pipe, so their text arrives in the order written.
    // Failures leave through _exit, which skips the exit handlers and stream buffers copied from
    // the parent; the caller sees 126 for a failed chdir and 127 for a failed exec.
    if (pid == 0) {
        ::dup2(inputFd, 0);
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        // Soft and hard limit are equal, so an unprivileged child cannot raise its limit again. A
        // write past it raises SIGXFSZ, which ends a program that neither handles nor ignores it.
        if (fileSizeLimit) {
            rlimit limit{*fileSizeLimit, *fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        rlimit cpu{30, 30};  // a hang ends as a signal, not as a stuck test
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ::close(inputFd);
    RunResult result;
    char buffer[4096];
    // The read ends only when no write end is open, which is why the parent closed its own copy
    // first. Draining the pipe before waitpid matters too: a child with more output than the pipe
    // holds would block, and both would wait forever.
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only one of the two applies, and the other field keeps its default: an exit leaves signal at
    // 0, a signal leaves exitCode at -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    normaliseLineEnds(result.output);
    return result;
}

std::string shellCommandOf(const std::string& program) {
    std::string command;
    for (const std::string& word : commandOf(program)) {
        std::string quoted = "'";
        // A single quote can't appear inside single quotes, so it closes them, adds an escaped
        // quote and reopens them: it's becomes 'it'\''s'.
        for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += (command.empty() ? "" : " ") + quoted + "'";
    }
    return command;
}

Bytes readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

std::uint16_t le16(const Bytes& b, std::size_t at) {
    (void)b.at(at + 1);  // in range, or the test fails with out_of_range
    return fenwaro::loadLittleEndian<std::uint16_t>(b.data() + at);
}

// Checking the last of the four bytes covers them all, as the load itself goes through a raw
// pointer without bounds checks.
std::uint32_t le32(const Bytes& b, std::size_t at) {
    (void)b.at(at + 3);
    return fenwaro::loadLittleEndian<std::uint32_t>(b.data() + at);
}

Bytes hexBytes(const std::string& hex) {
    Bytes out;
    std::istringstream in(hex);
    std::string token;
    while (in >> token) out.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
    return out;
}

Bytes slice(const Bytes& b, std::size_t at, std::size_t count) {
    if (at + count > b.size()) throw std::out_of_range("slice past the end");
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + count));
}

namespace {

// Reads sibling chunks that must fill begin to end exactly. A chunk at 0 with length 20 has its
// content at 8 to 28, and the next one starts at 28, with no padding between.
std::vector<Chunk> parseRange(const Bytes& bank, std::size_t begin, std::size_t end) {
    std::vector<Chunk> chunks;
    std::size_t at = begin;
    while (at + 8 <= end) {
        Chunk c;
        c.id.assign(bank.begin() + static_cast<std::ptrdiff_t>(at), bank.begin() + static_cast<std::ptrdiff_t>(at + 4));
        c.offset = at;
        c.length = le32(bank, at + 4);
        const std::size_t contentEnd = at + 8 + c.length;
        if (contentEnd > end) throw std::runtime_error("chunk " + c.id + " overruns its parent");
        if (c.id == "FFFF") c.children = parseRange(bank, at + 8, contentEnd);
        // The extra 8 bytes skip the header: a PROG at 8 with length 30 has children from 24 to
        // 46. If it is too short for its header, the nested call throws at its leftover check.
        if (c.id == "PROG") c.children = parseRange(bank, at + 16, contentEnd);
        chunks.push_back(c);
        at = contentEnd;
    }
    if (at != end) throw std::runtime_error("bytes left over after the chunks");
    return chunks;
}

}  // namespace

std::vector<Chunk> parseChunks(const Bytes& bank) { return parseRange(bank, 0, bank.size()); }

// Each entry is a full copy that still carries its own children, so a nested chunk appears both in
// the list and inside its parents.
std::vector<Chunk> allChunks(const std::vector<Chunk>& tree) {
    std::vector<Chunk> out;
    for (const Chunk& c : tree) {
        out.push_back(c);
        const std::vector<Chunk> inner = allChunks(c.children);
        out.insert(out.end(), inner.begin(), inner.end());
    }
    return out;
}

// Members are built in the order the header declares them, so the streams exist before the console
// and the file system before the state. Keep that order when adding members.
StateFixture::StateFixture() : console(in, out), state(files, console, {"test.ini", "bank"}) {
    files.withoutReservations();
}

// The constructor does not call this, so a test that needs open output files must do so itself.
void StateFixture::createOutputs() {
    state.fffFile = fenwaro::ByteFile::create(files, dir / "bank.fff", "bank.fff");
    state.datFile = fenwaro::ByteFile::create(files, dir / "bank.dat", "bank.dat");
    state.datName = "bank.dat";
}

// Empty lines in the middle are kept, but a final line end adds none: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string operationOf(fenwaro::FaultyFileSystem::Call call) {
    using Call = fenwaro::FaultyFileSystem::Call;
    // With no default case, compilers can warn when a new call is missing here. Both size and
    // status give "stat", so the word alone doesn't tell them apart.
    switch (call) {
        case Call::openForReading: return "open";
        case Call::create: return "create";
        case Call::read: return "read";
        case Call::write: return "write";
        case Call::size: return "stat";
        case Call::close: return "close";
        case Call::status: return "stat";
        case Call::list: return "list";
        case Call::sync: return "sync";
        case Call::rename: return "rename";
        case Call::remove: return "remove";
        case Call::makeDirectory: return "create directory";
        case Call::copyPermissions: return "chmod";
        case Call::resolveLinks: return "resolve";
        case Call::reserve:
        case Call::releaseReserved: return "";
    }
    return "";
}

}  // namespace testing_support
