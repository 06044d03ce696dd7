#include "host/windows_file_system.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "host/windows_text.h"

namespace fenwaro {

// Windows has no file size limit of a process.
void treatFileSizeLimitAsFullDisk() {}

namespace {

// Windows refuses to open a directory as a file with "access denied"; the
// reason given is the one Linux gives.
int openErrorOf(const std::wstring& path) {
    const int error = errno;
    struct _stati64 info {};
    if (error == EACCES && ::_wstati64(path.c_str(), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR) return EISDIR;
    return error;
}

CallResult opened(const std::string& path, int flags) {
    const std::wstring wide = wideTextOf(path);
    const int fd = ::_wopen(wide.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) return {0, openErrorOf(wide)};
    return {fd, 0};
}

// The C runtime moves at most INT_MAX bytes a call, at the file's own position.
unsigned chunkOf(std::size_t count) { return static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)); }

}  // namespace

CallResult WindowsFileSystem::openForReading(const std::string& path) { return opened(path, _O_RDONLY); }

CallResult WindowsFileSystem::create(const std::string& path) { return opened(path, _O_RDWR | _O_CREAT | _O_TRUNC); }

CallResult WindowsFileSystem::read(FileHandle file, void* into, std::size_t count, std::int64_t at) {
    if (::_lseeki64(file, at, SEEK_SET) != at) return {0, errno};
    const int n = ::_read(file, into, chunkOf(count));
    if (n < 0) return {0, errno};
    return {n, 0};
}

CallResult WindowsFileSystem::write(FileHandle file, const void* from, std::size_t count, std::int64_t at) {
    if (::_lseeki64(file, at, SEEK_SET) != at) return {0, errno};
    const int n = ::_write(file, from, chunkOf(count));
    if (n < 0) return {0, errno};
    return {n, 0};
}

CallResult WindowsFileSystem::size(FileHandle file) {
    struct _stati64 info {};
    if (::_fstati64(file, &info) != 0) return {0, errno};
    return {static_cast<std::int64_t>(info.st_size), 0};
}

int WindowsFileSystem::close(FileHandle file) { return ::_close(file) == 0 ? 0 : errno; }

int WindowsFileSystem::reserve(FileHandle, std::int64_t, std::int64_t) { return EOPNOTSUPP; }

int WindowsFileSystem::releaseReserved(FileHandle, std::int64_t) { return 0; }

PathStatus WindowsFileSystem::status(const std::string& path) {
    struct _stati64 info {};
    if (::_wstati64(wideTextOf(path).c_str(), &info) != 0) return {PathKind::missing, 0, errno};
    if ((info.st_mode & _S_IFMT) == _S_IFREG) return {PathKind::regularFile, static_cast<std::int64_t>(info.st_size), 0};
    if ((info.st_mode & _S_IFMT) == _S_IFDIR) return {PathKind::directory, 0, 0};
    return {PathKind::other, 0, 0};
}

DirectoryListing WindowsFileSystem::list(const std::string& directory) {
    DirectoryListing listing;
    const std::wstring pattern = wideTextOf(directory.empty() ? std::string("*") : directory + "/*");
    _wfinddata64_t entry{};
    const intptr_t search = ::_wfindfirst64(pattern.c_str(), &entry);
    if (search == -1) {
        listing.error = errno;
        return listing;
    }
    do {
        listing.names.push_back(utf8TextOf(entry.name));
    } while (::_wfindnext64(search, &entry) == 0);
    ::_findclose(search);
    return listing;
}

}  // namespace fenwaro
