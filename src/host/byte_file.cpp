#include "host/byte_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/stop.h"

namespace fenwaro {

namespace {

std::string reasonOf(int error) { return std::strerror(error); }

bool isFullDisk(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

}  // namespace

void treatFileSizeLimitAsFullDisk() { std::signal(SIGXFSZ, SIG_IGN); }

ByteFile::~ByteFile() {
    if (fd_ >= 0) ::close(fd_);
}

ByteFile::ByteFile(ByteFile&& other) noexcept
    : fd_(other.fd_),
      shownPath_(std::move(other.shownPath_)),
      readAhead_(std::move(other.readAhead_)),
      readAheadStart_(other.readAheadStart_),
      readAheadSize_(other.readAheadSize_),
      position_(other.position_),
      lastShortWriteError_(other.lastShortWriteError_) {
    other.fd_ = -1;
}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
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
    int fd;
    do {
        fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) failFileOperation("open", shownPath, reasonOf(errno));
    return ByteFile(fd, shownPath);
}

ByteFile ByteFile::create(const std::string& hostPath, const std::string& shownPath) {
    int fd;
    do {
        fd = ::open(hostPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) failFileOperation("create", shownPath, reasonOf(errno));
    return ByteFile(fd, shownPath);
}

std::size_t ByteFile::write(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    // One logical write; the loop only completes a partial transfer, and the
    // call that finds the disk full ends it with the count so far.
    while (done < count) {
        ssize_t n = ::pwrite(fd_, bytes + done, count - done, position_);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (isFullDisk(errno)) {
                lastShortWriteError_ = errno;
                break;
            }
            failFileOperation("write", shownPath_, reasonOf(errno));
        }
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
    readAheadSize_ = 0;
}

std::size_t ByteFile::readFromFile(unsigned char* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd_, into + done, count - done, position_ + static_cast<std::int64_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            failFileOperation("read", shownPath_, reasonOf(errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t ByteFile::read(void* data, std::size_t count) {
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < count && !readAhead_.empty() && count - done < readAhead_.size()) {
        const std::int64_t offset = position_ - readAheadStart_;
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
    if (position < 0) failFileOperation("seek", shownPath_, reasonOf(EINVAL));
    position_ = position;
}

std::int64_t ByteFile::size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) failFileOperation("stat", shownPath_, reasonOf(errno));
    return static_cast<std::int64_t>(info.st_size);
}

void ByteFile::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) failFileOperation("close", shownPath_, reasonOf(errno));
}

}  // namespace fenwaro
