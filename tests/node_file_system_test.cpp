// The WebAssembly build's two calls of its own, run here on Linux, where they
// are plain POSIX code: room reserved by writing zeros, given back by a cut,
// undone when the room cannot be had; and the file size limit read from /proc.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/node_file_system.h"
#include "test_support.h"

using namespace fenwaro;
using testing_support::Bytes;
using testing_support::TempDir;

namespace {

struct OpenFile {
    NodeFileSystem files;
    FileHandle handle = -1;
    explicit OpenFile(const std::string& path) {
        const CallResult r = files.create(path);
        if (r.error == 0) handle = static_cast<FileHandle>(r.value);
    }
    ~OpenFile() {
        if (handle >= 0) (void)files.close(handle);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    std::int64_t size() { return files.size(handle).value; }
};

TEST(NodeFileSystem, ReservedRoomIsZerosPastTheEndThatReleaseCutsOff) {
    TempDir dir;
    OpenFile f(dir / "out.bin");
    ASSERT_GE(f.handle, 0);
    ASSERT_EQ(f.files.write(f.handle, "abcdef", 6, 0).value, 6);
    // Room for bytes 2 to 11: the six written stay, six zeros follow.
    ASSERT_EQ(f.files.reserve(f.handle, 2, 10), 0);
    ASSERT_EQ(f.size(), 12);
    std::vector<char> back(12, 'x');
    ASSERT_EQ(f.files.read(f.handle, back.data(), back.size(), 0).value, 12);
    EXPECT_EQ(std::string(back.begin(), back.end()), std::string("abcdef") + std::string(6, '\0'));
    ASSERT_EQ(f.files.releaseReserved(f.handle, 6), 0);
    EXPECT_EQ(f.size(), 6);
}

// Run in a child, which may lower its own limit; a limit reached is a failed
// write there, as in node, which ignores SIGXFSZ. 0 when all is as expected.
int reserveUnderALimit() {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    TempDir dir;
    OpenFile f(dir / "out.bin");
    if (f.handle < 0 || f.files.write(f.handle, "xy", 2, 0).value != 2) return 3;
    if (const std::int64_t seen = f.files.fileSizeLimit(); seen != 4096) {
        std::fprintf(stderr, "limit %lld\n", static_cast<long long>(seen));
        return 4;
    }
    // Past the limit: refused with the OS's reason, and the file as it was.
    if (const int error = f.files.reserve(f.handle, 2, 8190); error != EFBIG) {
        std::fprintf(stderr, "reserve past the limit: %d\n", error);
        return 5;
    }
    if (f.size() != 2) return 6;
    // Up to the limit: granted.
    if (f.files.reserve(f.handle, 2, 4094) != 0 || f.size() != 4096) return 7;
    return 0;
}

TEST(NodeFileSystem, TheLimitOfTheProcessAndAReservationPastIt) {
    EXPECT_EXIT(std::_Exit(reserveUnderALimit()), ::testing::ExitedWithCode(0), "");
}

TEST(NodeFileSystem, NoLimitWhereGetrlimitSaysNone) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    NodeFileSystem files;
    if (limit.rlim_cur == RLIM_INFINITY)
        EXPECT_EQ(files.fileSizeLimit(), FileSystem::noSizeLimit);
    else
        EXPECT_EQ(files.fileSizeLimit(), static_cast<std::int64_t>(limit.rlim_cur));
}

}  // namespace
