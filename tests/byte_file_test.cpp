// The byte-file layer on files in memory: what it gathers, when the bytes
// reach the file system, and how a full disk, a size limit and a failed call
// show through it. The file system's own calls are counted by the fault
// wrapper, so a test can say how many reached it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/byte_file.h"
#include "host_doubles/faulty_file_system.h"
#include "host_doubles/memory_file_system.h"
#include "host/paths.h"
#include "host/posix_file_system.h"
#include "host/stop.h"
#include "test_support.h"

using namespace fenwaro;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::size_t writeText(ByteFile& file, const std::string& text) { return file.write(text.data(), text.size()); }

std::string readText(ByteFile& file, std::size_t count) {
    std::string text(count, '\0');
    text.resize(file.read(text.data(), count));
    return text;
}

std::string onDisk(const MemoryFileSystem& memory, const std::string& path) {
    const Bytes* bytes = memory.contents(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(none)";
}

// The message of the Stop that `step` ends with, or "" when it returns.
template <class Step>
std::string stopOf(Step step) {
    try {
        step();
    } catch (const Stop& stop) {
        return std::to_string(stop.exitCode()) + " " + stop.message();
    }
    return "";
}

std::size_t writeCalls(const FaultyFileSystem& files) {
    std::size_t n = 0;
    for (std::size_t i = 1; i <= files.calls(); ++i) n += files.kindOf(i) == FaultyFileSystem::Call::write;
    return n;
}

struct Files {
    explicit Files(std::size_t bufferBytes = 64, std::int64_t sizeLimit = FileSystem::noSizeLimit)
        : memory(sizeLimit), files(memory, bufferBytes) {}
    MemoryFileSystem memory;
    FaultyFileSystem files;
};

TEST(GatheredWrites, ReachTheFileSystemAtFlushAndReadBackAsWritten) {
    Files f;
    ByteFile file = ByteFile::create(f.files, "out.dat", "OUT.DAT");
    ASSERT_EQ(writeText(file, "abcdef"), 6u);
    file.seek(2);
    ASSERT_EQ(writeText(file, "XY"), 2u);
    EXPECT_EQ(onDisk(f.memory, "out.dat"), "");
    EXPECT_EQ(file.size(), 6);
    EXPECT_EQ(file.position(), 4);
    file.seek(1);
    EXPECT_EQ(readText(file, 5), "bXYef");
    EXPECT_EQ(file.position(), 6);
    EXPECT_EQ(writeCalls(f.files), 0u);

    file.flush();
    EXPECT_EQ(onDisk(f.memory, "out.dat"), "abXYef");
    EXPECT_EQ(writeCalls(f.files), 1u);
    file.seek(10);  // past the end: the gap reads as zeros
    ASSERT_EQ(writeText(file, "z"), 1u);
    EXPECT_EQ(file.size(), 11);
    file.seek(9);
    EXPECT_EQ(readText(file, 5), std::string("\0z", 2));  // short at the end, as the file is
    file.close();
    EXPECT_EQ(onDisk(f.memory, "out.dat"), std::string("abXYef\0\0\0\0z", 11));
}

TEST(GatheredWrites, ALengthFieldBehindTheBufferGoesStraightToTheFile) {
    Files f(8);
    ByteFile file = ByteFile::create(f.files, "bank.fff", "bank.fff");
    ASSERT_EQ(writeText(file, "FFFF0000"), 8u);  // fills the buffer
    ASSERT_EQ(writeText(file, "CPRT"), 4u);      // the first 8 bytes go out, these start the next
    EXPECT_EQ(onDisk(f.memory, "bank.fff"), "FFFF0000");
    file.seek(4);
    ASSERT_EQ(writeText(file, "1234"), 4u);
    EXPECT_EQ(onDisk(f.memory, "bank.fff"), "FFFF1234");
    // A read that reaches bytes still gathered writes them first.
    file.seek(6);
    EXPECT_EQ(readText(file, 4), "34CP");
    EXPECT_EQ(onDisk(f.memory, "bank.fff"), "FFFF1234CPRT");
    file.close();
    EXPECT_EQ(f.files.openHandles(), 0u);
}

// Under a file size limit a write stops short at the same call and by the
// same count as without gathering: bytes below the limit are gathered, the
// write that crosses it goes to the file system.
TEST(GatheredWrites, StopShortAtTheSizeLimitAsWithoutGathering) {
    struct Case {
        std::int64_t limit;
        std::size_t firstWrite, secondWrite, thirdWrite;
    };
    for (const Case c : {Case{10, 8, 2, 0}, Case{8, 8, 0, 0}, Case{0, 0, 0, 0}, Case{13, 8, 5, 0}}) {
        Files f(64, c.limit);
        ByteFile file = ByteFile::create(f.files, "out", "out");
        EXPECT_EQ(writeText(file, "01234567"), c.firstWrite) << c.limit;
        EXPECT_EQ(writeText(file, "89abc"), c.secondWrite) << c.limit;
        EXPECT_EQ(writeText(file, "d"), c.thirdWrite) << c.limit;
        EXPECT_EQ(file.size(), c.limit) << c.limit;
        file.close();
        EXPECT_EQ(onDisk(f.memory, "out"), std::string("0123456789abc").substr(0, static_cast<std::size_t>(c.limit)));
    }
}

TEST(GatheredWrites, ARefusedReservationSendsEveryFileToTheDiskAndThenCallByCall) {
    Files f;
    ByteFile bank = ByteFile::create(f.files, "bank.fff", "bank.fff");
    ByteFile dat = ByteFile::create(f.files, "bank.dat", "bank.dat");
    ASSERT_EQ(writeText(bank, "FFFF"), 4u);  // each file reserves 64 bytes of room
    ASSERT_EQ(writeText(dat, "Test"), 4u);
    EXPECT_EQ(f.files.kindOf(f.files.calls()), FaultyFileSystem::Call::reserve);
    // The next write needs more room than the bank has: after the write of
    // what the bank gathered, its reservation is refused and the disk stays full.
    const std::size_t refused = f.files.calls() + 2;
    f.files.failCall(refused, ENOSPC);
    EXPECT_EQ(writeText(bank, std::string(61, 'x')), 0u);
    EXPECT_EQ(f.files.kindOf(refused), FaultyFileSystem::Call::reserve);
    EXPECT_EQ(onDisk(f.memory, "bank.fff"), "FFFF");  // what was gathered reached the disk first
    EXPECT_EQ(onDisk(f.memory, "bank.dat"), "Test");
    const std::size_t before = writeCalls(f.files);
    EXPECT_EQ(writeText(dat, "1"), 0u);  // call by call from now on
    EXPECT_EQ(writeCalls(f.files), before + 1);
}

TEST(GatheredWrites, WithoutReservationsEveryWriteIsACall) {
    Files f;
    f.files.withoutReservations();
    ByteFile file = ByteFile::create(f.files, "out", "out");
    for (char c : std::string("abc")) ASSERT_EQ(file.write(&c, 1), 1u);
    EXPECT_EQ(writeCalls(f.files), 3u);
    EXPECT_EQ(onDisk(f.memory, "out"), "abc");
}

TEST(GatheredWrites, FailuresOfTheFileSystemAreFailedOperations) {
    struct Case {
        const char* what;
        FaultyFileSystem::Call call;  // the first call of this kind fails
        std::string stop;
    };
    const Case cases[] = {
        {"write of the gathered bytes at close", FaultyFileSystem::Call::write, "1 ERROR: write failed: OUT.DAT: Input/output error"},
        {"close", FaultyFileSystem::Call::close, "1 ERROR: close failed: OUT.DAT: Input/output error"},
        {"reservation, taken in stride", FaultyFileSystem::Call::reserve, ""},
    };
    auto steps = [](FileSystem& files) {
        ByteFile file = ByteFile::create(files, "out.dat", "OUT.DAT");
        ASSERT_EQ(writeText(file, "abc"), 3u);
        file.close();
    };
    for (const Case& c : cases) {
        Files probe;  // the steps without a fault, to find the number of the call
        steps(probe.files);
        std::size_t number = 0;
        for (std::size_t i = 1; i <= probe.files.calls() && number == 0; ++i)
            if (probe.files.kindOf(i) == c.call) number = i;
        ASSERT_NE(number, 0u) << c.what;
        Files f;
        f.files.failCall(number, EIO);
        EXPECT_EQ(stopOf([&] { steps(f.files); }), c.stop) << c.what;
        EXPECT_EQ(f.files.openHandles(), 0u) << c.what;
        EXPECT_EQ(onDisk(f.memory, "out.dat"), c.stop.find("write") != std::string::npos ? "" : "abc") << c.what;
    }
}

TEST(GatheredWrites, SyncHandsTheGatheredBytesOnAndASyncThatFailsIsAFailedOperation) {
    Files f;
    ByteFile file = ByteFile::create(f.files, "out.dat", "OUT.DAT");
    ASSERT_EQ(writeText(file, "abc"), 3u);
    file.sync();
    EXPECT_EQ(onDisk(f.memory, "out.dat"), "abc");
    EXPECT_EQ(f.files.kindOf(f.files.calls()), FaultyFileSystem::Call::sync);
    ASSERT_EQ(writeText(file, "d"), 1u);
    f.files.failCall(f.files.calls() + 2, EIO);  // the write of "d", then the sync
    EXPECT_EQ(stopOf([&] { file.sync(); }), "1 ERROR: sync failed: OUT.DAT: Input/output error");
    EXPECT_EQ(onDisk(f.memory, "out.dat"), "abcd");
}

// Replacing a file in one step, removing one, and what a replacement keeps,
// on the host and in memory alike.
TEST(FileSystemCalls, RenameReplacesRemoveRemovesAndBothSayWhyTheyCannot) {
    testing_support::TempDir dir;
    PosixFileSystem host;
    MemoryFileSystem memory;
    for (FileSystem* files : {static_cast<FileSystem*>(&host), static_cast<FileSystem*>(&memory)}) {
        const std::string root = files == &host ? dir.path().string() + "/" : "d/";
        if (files == &memory) memory.addDirectory("d");
        SCOPED_TRACE(root);
        for (const auto& [name, text] : {std::pair{"old", "old bytes"}, std::pair{"new", "new"}}) {
            ByteFile file = ByteFile::create(*files, root + name, name);
            file.writeAll(text, std::strlen(text));
            file.close();
        }
        EXPECT_EQ(files->rename(root + "new", root + "old"), 0);
        ByteFile in = ByteFile::openForReading(*files, root + "old", "old");
        EXPECT_EQ(readText(in, 20), "new");
        in.close();
        EXPECT_EQ(files->status(root + "new").error, ENOENT);
        EXPECT_EQ(files->rename(root + "new", root + "old"), ENOENT);
        EXPECT_EQ(files->rename(root + "old", root + "nowhere/old"), ENOENT);
        EXPECT_EQ(files->remove(root + "old"), 0);
        EXPECT_EQ(files->status(root + "old").error, ENOENT);
        EXPECT_EQ(files->remove(root + "old"), ENOENT);
        EXPECT_EQ(files->resolveLinks(root + "old").error, ENOENT);
    }
}

TEST(FileSystemCalls, PermissionsAndLinksOnTheHost) {
    testing_support::TempDir dir;
    PosixFileSystem host;
    const std::string a = dir / "a", b = dir / "b", link = dir / "link";
    testing_support::writeText(a, "a");
    testing_support::writeText(b, "b");
    ASSERT_EQ(::chmod(a.c_str(), 0640), 0);
    ASSERT_EQ(::chmod(b.c_str(), 0600), 0);
    EXPECT_EQ(host.copyPermissions(a, b), 0);
    struct stat info {};
    ASSERT_EQ(::stat(b.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(host.copyPermissions(dir / "none", b), ENOENT);
    std::filesystem::create_symlink(a, link);
    const PathText resolved = host.resolveLinks(link);
    EXPECT_EQ(resolved.error, 0);
    EXPECT_EQ(std::filesystem::path(resolved.path), std::filesystem::canonical(a));
}

TEST(GatheredWrites, AFileOpenedForReadingSeesWhatOutputsHoldSoFar) {
    Files f;
    ByteFile out = ByteFile::create(f.files, "a.dat", "a.dat");
    ASSERT_EQ(writeText(out, "written"), 7u);
    ByteFile in = ByteFile::openForReading(f.files, "a.dat", "a.dat");
    EXPECT_EQ(in.size(), 7);
    EXPECT_EQ(readText(in, 10), "written");
}

TEST(SpareBuffers, AClosedFilesBufferIsTakenAgain) {
    SpareBuffers spare;
    std::vector<std::uint8_t> first = spare.take(100);
    ASSERT_GE(first.size(), 100u);
    const std::uint8_t* at = first.data();
    spare.giveBack(std::move(first));
    EXPECT_GE(spare.take(200).size(), 200u);  // too small: a new one
    const std::vector<std::uint8_t> again = spare.take(50);
    EXPECT_EQ(again.data(), at);
}

TEST(MemoryFiles, PathsNameOneFileHoweverWritten) {
    MemoryFileSystem memory;
    memory.addFile("xi/sub/a.xi", bytesOf("A"));
    memory.addFile("/abs/b.xi", bytesOf("BB"));
    for (const char* path : {"xi/sub/a.xi", "xi//sub/./a.xi", "./xi/sub/a.xi", "xi/x/../sub/a.xi", "../xi/sub/a.xi"})
        EXPECT_EQ(memory.status(path).kind, PathKind::regularFile) << path;
    EXPECT_EQ(memory.status("/abs/../abs/b.xi").size, 2);
    EXPECT_EQ(memory.status("xi/sub").kind, PathKind::directory);
    EXPECT_EQ(memory.status("xi/sub/A.XI").error, ENOENT);
    EXPECT_EQ(memory.status("abs/b.xi").error, ENOENT);  // relative is not absolute
    EXPECT_EQ(memory.list("xi").names, std::vector<std::string>{"sub"});
    EXPECT_EQ(memory.list("/").names, std::vector<std::string>{"abs"});
    EXPECT_EQ(memory.list("").names, std::vector<std::string>{"xi"});
    EXPECT_EQ(memory.list("xi/sub/a.xi").error, ENOTDIR);
    EXPECT_EQ(memory.create("missing/out").error, ENOENT);
    EXPECT_EQ(memory.create("xi/sub/a.xi/out").error, ENOTDIR);
}

TEST(MemoryFiles, WritesStopAtTheSizeLimitLikeTheKernels) {
    MemoryFileSystem memory(10);
    const CallResult file = memory.create("out");
    ASSERT_EQ(file.error, 0);
    const auto handle = static_cast<FileHandle>(file.value);
    EXPECT_EQ(memory.write(handle, "0123456789ab", 12, 0).value, 10);
    EXPECT_EQ(memory.write(handle, "x", 1, 10).error, EFBIG);
    EXPECT_EQ(memory.write(handle, "xy", 2, 3).value, 2);
    EXPECT_EQ(memory.write(handle, "x", 1, 20).error, EFBIG);
    EXPECT_EQ(memory.close(handle), 0);
    EXPECT_EQ(*memory.contents("out"), bytesOf("012xy56789"));
}

TEST(PathLookUps, FindFilesWithoutRegardToCaseAndReportFailuresOfTheFileSystem) {
    MemoryFileSystem memory;
    memory.addFile("Xi/Sub/Piano.XI", bytesOf("p"));
    FaultyFileSystem files(memory);
    EXPECT_EQ(findInputPath(files, "XI/sub/piano.xi", "XI\\sub\\piano.xi"), "Xi/Sub/Piano.XI");
    EXPECT_EQ(findInputPath(files, "XI/missing.xi", "m"), "XI/missing.xi");
    EXPECT_EQ(outputPathOf(files, "xI/SUB/Bank.fff", "b"), "Xi/Sub/Bank.fff");
    EXPECT_TRUE(isRegularFile(files, "Xi/Sub/Piano.XI", "p"));
    EXPECT_FALSE(isRegularFile(files, "Xi/Sub", "p"));
    EXPECT_EQ(regularFileSize(files, "Xi/Sub/Piano.XI", "p").value_or(-1), 1);

    struct Case {
        int error;
        std::string stop;
    };
    const Case cases[] = {{EIO, "1 ERROR: stat failed: XI\\piano.xi: Input/output error"},
                          {EACCES, ""},
                          {ENOENT, ""}};
    for (const Case& c : cases) {
        FaultyFileSystem faulty(memory);
        faulty.failCall(1, c.error);  // the stat of the path as written
        EXPECT_EQ(stopOf([&] { (void)isRegularFile(faulty, "Xi/Sub/Piano.XI", "XI\\piano.xi"); }), c.stop)
            << c.error;
    }
    FaultyFileSystem faulty(memory);
    faulty.failCall(3, EIO);  // stat of XI/sub/piano.xi, stat of XI, the listing of the top directory
    EXPECT_EQ(stopOf([&] { (void)findInputPath(faulty, "XI/sub/piano.xi", "XI\\sub\\piano.xi"); }),
              "1 ERROR: list failed: XI\\sub\\piano.xi: Input/output error");
    EXPECT_EQ(faulty.kindOf(3), FaultyFileSystem::Call::list);
}

}  // namespace

namespace {

std::string stopMessageOf(FileSystem& files, const std::string& hostPath, const std::string& shownPath) {
    try {
        makeDirectories(files, hostPath, shownPath);
    } catch (const Stop& stop) {
        EXPECT_EQ(stop.exitCode(), 1);
        return stop.message();
    }
    return {};
}

}  // namespace

// An output directory is made level by level through the file system, and
// a level that cannot be made is a failed file operation naming the directory.
TEST(MakeDirectories, MakesEveryMissingLevelAndNamesTheOneThatFails) {
    MemoryFileSystem memory;
    memory.addDirectory("out");
    EXPECT_EQ(stopMessageOf(memory, "out/a/b", "OUT\\A\\B"), "");
    EXPECT_EQ(memory.status("out/a").kind, PathKind::directory);
    EXPECT_EQ(memory.status("out/a/b").kind, PathKind::directory);
    EXPECT_EQ(stopMessageOf(memory, "out/a/b", "OUT\\A\\B"), "");  // there already

    memory.addFile("out/file", {});
    EXPECT_EQ(stopMessageOf(memory, "out/file/x", "OUT\\FILE\\X"), "ERROR: create directory failed: OUT\\FILE\\X: File exists");

    // stat of "new" (not there), then its mkdir, which fails.
    FaultyFileSystem faulty(memory);
    faulty.failCall(2, EACCES);
    EXPECT_EQ(stopMessageOf(faulty, "new", "NEW"), "ERROR: create directory failed: NEW: Permission denied");
    EXPECT_EQ(faulty.kindOf(2), FaultyFileSystem::Call::makeDirectory);
    EXPECT_EQ(memory.status("new").kind, PathKind::missing);
}
