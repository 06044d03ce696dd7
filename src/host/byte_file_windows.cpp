// ByteFile on Windows, through the C runtime's binary file calls. Reads and
// writes go to the position the file keeps itself, as pread and pwrite do
// elsewhere; the C runtime's errno texts are those shown on Linux.

#include "host/byte_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "host/stop.h"
#include "host/windows_text.h"

namespace fenwaro {

namespace {

std::string reasonOf(int error) { return std::strerror(error); }

// Windows refuses to open a directory as a file with "access denied"; the
// reason shown is the one Linux gives.
int openErrorOf(const std::wstring& path) {
    // Saved first, because the _wstati64 call below may overwrite errno.
    const int error = errno;
    struct _stati64 info {};
    // Only EACCES is looked into further. If the path cannot be examined or is no directory, the
    // first error stands.
    if (error == EACCES && ::_wstati64(path.c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR) return EISDIR;
    return error;
}

// Errors that write() answers with a short count; any other one goes to failFileOperation.
bool isFullDisk(int error) { return error == ENOSPC || error == EFBIG; }

// The C runtime moves at most INT_MAX bytes a call.
unsigned chunkOf(std::size_t count) { return static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)); }

// _lseeki64 returns the new position, or -1 on failure, so one comparison covers both.
bool seekTo(int fd, std::int64_t position) { return ::_lseeki64(fd, position, SEEK_SET) == position; }

}  // namespace

// Windows has no file size limit of a process.
void treatFileSizeLimitAsFullDisk() {}

ByteFile::~ByteFile() {
    // An error from closing goes unreported here; close() is the way to learn of one. After
    // close() or a move, fd_ is -1 and nothing is closed.
    if (fd_ >= 0) ::_close(fd_);
}

ByteFile::ByteFile(ByteFile&& other) noexcept
    : fd_(other.fd_),
      shownPath_(std::move(other.shownPath_)),
      readAhead_(std::move(other.readAhead_)),
      readAheadStart_(other.readAheadStart_),
      readAheadSize_(other.readAheadSize_),
      position_(other.position_),
      lastShortWriteError_(other.lastShortWriteError_) {
    // The descriptor has one owner: without this, the destructor of other would close it under the
    // new object.
    other.fd_ = -1;
}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
    // Moving a file onto itself would otherwise close its descriptor and then keep the dead
    // number.
    if (this != &other) {
        if (fd_ >= 0) ::_close(fd_);
        fd_ = other.fd_;
        shownPath_ = std::move(other.shownPath_);
        readAhead_ = std::move(other.readAhead_);
        readAheadStart_ = other.readAheadStart_;
        readAheadSize_ = other.readAheadSize_;
        position_ = other.position_;
        lastShortWriteError_ = other.lastShortWriteError_;
        other.fd_ = -1;
    }
    return *this;
}

ByteFile ByteFile::openForReading(const std::string& hostPath, const std::string& shownPath) {
    const std::wstring path = wideTextOf(hostPath);
    // _O_BINARY keeps the C runtime from translating line ends and from taking Ctrl-Z as the end;
    // _O_NOINHERIT keeps the descriptor out of child processes.
    const int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) failFileOperation("open", shownPath, reasonOf(openErrorOf(path)));
    return ByteFile(fd, shownPath);
}

ByteFile ByteFile::create(const std::string& hostPath, const std::string& shownPath) {
    const std::wstring path = wideTextOf(hostPath);
    const int fd = ::_wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) failFileOperation("create", shownPath, reasonOf(openErrorOf(path)));
    return ByteFile(fd, shownPath);
}

// Each round seeks to position_ and writes what is left, so a partial transfer simply continues.
// For 3,000,000,000 bytes the first call asks for 2,147,483,647 and, if all of them move, the
// second for 852,516,353. position_ advances with each transfer and so is right even after a short
// write.
std::size_t ByteFile::write(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < count) {
        if (!seekTo(fd_, position_)) failFileOperation("write", shownPath_, reasonOf(errno));
        const int n = ::_write(fd_, bytes + done, chunkOf(count - done));
        if (n < 0) {
            if (isFullDisk(errno)) {
                // Kept so that writeAll() can name the reason once write() has returned only a
                // count.
                lastShortWriteError_ = errno;
                break;
            }
            failFileOperation("write", shownPath_, reasonOf(errno));
        }
        // No progress without an error counts as a full disk; going round again might never end.
        if (n == 0) {
            lastShortWriteError_ = ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
        position_ += n;
    }
    return done;
}

void ByteFile::enableReadAhead(std::size_t bytes) {
    readAhead_.assign(bytes, 0);
    // With no valid bytes every offset is out of range, so the next buffered read fills the buffer
    // first.
    readAheadSize_ = 0;
}

// Leaves position_ alone: a read-ahead fill fetches more than the caller asked for, so read()
// advances the position by what it hands out.
std::size_t ByteFile::readFromFile(unsigned char* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (!seekTo(fd_, position_ + static_cast<std::int64_t>(done)))
            failFileOperation("read", shownPath_, reasonOf(errno));
        const int n = ::_read(fd_, into + done, chunkOf(count - done));
        if (n < 0) failFileOperation("read", shownPath_, reasonOf(errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t ByteFile::read(void* data, std::size_t count) {
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    // Only requests smaller than the buffer go through it. With a 4096-byte buffer filled from 0,
    // a read of 100 at 4090 copies 6 bytes, refills from 4096 and copies the other 94.
    while (done < count && !readAhead_.empty() && count - done < readAhead_.size()) {
        const std::int64_t offset = position_ - readAheadStart_;
        // A seek within the buffered range costs no new read; one before or past it refills from
        // position_.
        if (offset < 0 || offset >= static_cast<std::int64_t>(readAheadSize_)) {
            readAheadStart_ = position_;
            readAheadSize_ = readFromFile(readAhead_.data(), readAhead_.size());
            if (readAheadSize_ == 0) return done;
            continue;
        }
        const std::size_t n = std::min(count - done, readAheadSize_ - static_cast<std::size_t>(offset));
        std::memcpy(bytes + done, readAhead_.data() + offset, n);
        done += n;
        position_ += static_cast<std::int64_t>(n);
    }
    // Reached with bytes outstanding when there is no buffer or the request is at least as large
    // as it; these go straight to the caller's memory.
    if (done < count) {
        const std::size_t n = readFromFile(bytes + done, count - done);
        done += n;
        position_ += static_cast<std::int64_t>(n);
    }
    return done;
}

void ByteFile::writeAll(const void* data, std::size_t count) {
    if (write(data, count) < count) failFileOperation("write", shownPath_, reasonOf(lastShortWriteError_));
}

void ByteFile::readAll(void* data, std::size_t count) {
    if (read(data, count) < count) failFileOperation("read", shownPath_, "unexpected end of file");
}

void ByteFile::seek(std::int64_t position) {
    // Only the number is recorded; the file itself is positioned at the next transfer.
    if (position < 0) failFileOperation("seek", shownPath_, reasonOf(EINVAL));
    position_ = position;
}

std::int64_t ByteFile::size() const {
    struct _stati64 info {};
    if (::_fstati64(fd_, &info) != 0) failFileOperation("stat", shownPath_, reasonOf(errno));
    return static_cast<std::int64_t>(info.st_size);
}

void ByteFile::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    // Cleared before the result is checked, so the destructor cannot close the same descriptor
    // again after a failure.
    fd_ = -1;
    if (::_close(fd) != 0) failFileOperation("close", shownPath_, reasonOf(errno));
}

}  // namespace fenwaro
