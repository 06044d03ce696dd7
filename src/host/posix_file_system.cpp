/*
 * Carries out file operations with POSIX calls and hands failures back as errno values, with 0 for
 * success, instead of throwing them. Opening, transfers, reserving, truncating and syncing are
 * repeated when a signal interrupts them. Reads and writes name their own offset, so they neither
 * use nor move the descriptor's position. Room taken by reserve lies outside the file's size until
 * written, and releaseReserved gives back what is left.
 */
#include "host/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fenwaro {

// The default action of SIGXFSZ ends the process; once it is ignored, a write past the limit fails
// with EFBIG, which the caller sees as an ordinary error.
void treatFileSizeLimitAsFullDisk() { std::signal(SIGXFSZ, SIG_IGN); }

namespace {

CallResult opened(const std::string& path, int flags) {
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started by exec; the mode counts only
        // when a file is created, less the umask.
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return {0, errno};
    return {fd, 0};
}

template <class Call>
CallResult transferred(Call call) {
    for (;;) {
        const ssize_t n = call();
        // A count smaller than asked for is passed on as it is, so the caller must continue from
        // there; a read of 0 means the end of the file.
        if (n >= 0) return {n, 0};
        if (errno != EINTR) return {0, errno};
    }
}

}  // namespace

CallResult PosixFileSystem::openForReading(const std::string& path) { return opened(path, O_RDONLY); }

CallResult PosixFileSystem::create(const std::string& path) { return opened(path, O_RDWR | O_CREAT | O_TRUNC); }

CallResult PosixFileSystem::read(FileHandle file, void* into, std::size_t count, std::int64_t at) {
    return transferred([&] { return ::pread(file, into, count, at); });
}

CallResult PosixFileSystem::write(FileHandle file, const void* from, std::size_t count, std::int64_t at) {
    return transferred([&] { return ::pwrite(file, from, count, at); });
}

CallResult PosixFileSystem::size(FileHandle file) {
    struct stat info {};
    if (::fstat(file, &info) != 0) return {0, errno};
    return {static_cast<std::int64_t>(info.st_size), 0};
}

// Not repeated on EINTR: the number may by then belong to another file, which a second close would
// shut.
int PosixFileSystem::close(FileHandle file) {
    // On this host the descriptor is released even when close reports EINTR.
    if (::close(file) != 0 && errno != EINTR) return errno;
    return 0;
}

int PosixFileSystem::reserve([[maybe_unused]] FileHandle file, [[maybe_unused]] std::int64_t at,
                             [[maybe_unused]] std::int64_t length) {
#if defined(__linux__)
    int result;
    do {
        // KEEP_SIZE leaves the length alone: 1000 bytes reserved at 0 in an empty file still give
        // a size of 0. A length of 0 is refused with EINVAL.
        result = ::fallocate(file, FALLOC_FL_KEEP_SIZE, at, length);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return 0;
    return errno == ENOSYS ? EOPNOTSUPP : errno;
#else
    return EOPNOTSUPP;
#endif
}

int PosixFileSystem::releaseReserved(FileHandle file, std::int64_t size) {
    // Cutting a file to the size it has frees the blocks set aside past its end.
    int result;
    // A size below the file's length would cut off data, and one above it would add zero bytes.
    do {
        result = ::ftruncate(file, size);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

std::int64_t PosixFileSystem::fileSizeLimit() {
    rlimit limit{};
    // Testing against noSizeLimit before the cast ensures that the unsigned limit fits the signed
    // result.
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(noSizeLimit))
        return noSizeLimit;
    return static_cast<std::int64_t>(limit.rlim_cur);
}

PathStatus PosixFileSystem::status(const std::string& path) {
    struct stat info {};
    // stat follows links, so a dangling one is missing. Other failures also give this kind, so
    // callers must look at the error to tell them apart.
    if (::stat(path.c_str(), &info) != 0) return {PathKind::missing, 0, errno};
    if (S_ISREG(info.st_mode)) return {PathKind::regularFile, static_cast<std::int64_t>(info.st_size), 0};
    if (S_ISDIR(info.st_mode)) return {PathKind::directory, 0, 0};
    return {PathKind::other, 0, 0};
}

DirectoryListing PosixFileSystem::list(const std::string& directory) {
    DirectoryListing listing;
    std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(directory.empty() ? "." : directory.c_str()), ::closedir);
    if (!handle) {
        listing.error = errno;
        return listing;
    }
    for (;;) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(handle.get());
        if (entry == nullptr) {
            listing.error = errno;
            return listing;
        }
        listing.names.emplace_back(entry->d_name);
    }
}

int PosixFileSystem::sync(FileHandle file) {
    int result;
    do {
        result = ::fsync(file);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

int PosixFileSystem::rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// unlink does not remove directories.
int PosixFileSystem::remove(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int PosixFileSystem::makeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

int PosixFileSystem::copyPermissions(const std::string& from, const std::string& to) {
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) return errno;
    // The mask drops the file type: 0100644 becomes 0644. Unlike a mode given at creation, chmod's
    // is not reduced by the umask.
    return ::chmod(to.c_str(), info.st_mode & 07777) == 0 ? 0 : errno;
}

PathText PosixFileSystem::resolveLinks(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, hence std::free.
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    if (!resolved) return {{}, errno};
    return {resolved.get(), 0};
}

}  // namespace fenwaro
