#include "host/windows_file_system.h"

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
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

int WindowsFileSystem::sync(FileHandle file) { return ::_commit(file) == 0 ? 0 : errno; }

namespace {

// The C runtime's error number for a Windows error.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_WRITE_PROTECT: return EROFS;
        default: return EIO;
    }
}

}  // namespace

int WindowsFileSystem::rename(const std::string& from, const std::string& to) {
    // Replaces the target in one step, and returns only once the move is on the disk.
    if (::MoveFileExW(wideTextOf(from).c_str(), wideTextOf(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return errnoOf(::GetLastError());
}

int WindowsFileSystem::remove(const std::string& path) { return ::_wremove(wideTextOf(path).c_str()) == 0 ? 0 : errno; }

int WindowsFileSystem::makeDirectory(const std::string& path) {
    return ::_wmkdir(wideTextOf(path).c_str()) == 0 ? 0 : errno;
}

int WindowsFileSystem::copyPermissions(const std::string& from, const std::string& to) {
    // Windows files carry no permission bits beyond read-only, which a file that is replaced has not.
    struct _stati64 info {};
    if (::_wstati64(wideTextOf(from).c_str(), &info) != 0) return errno;
    if (::_wstati64(wideTextOf(to).c_str(), &info) != 0) return errno;
    return 0;
}

PathText WindowsFileSystem::resolveLinks(const std::string& path) {
    // Links are rare on Windows and need rights to make: the path is taken as it is.
    struct _stati64 info {};
    if (::_wstati64(wideTextOf(path).c_str(), &info) != 0) return {{}, errno};
    return {path, 0};
}

}  // namespace fenwaro
