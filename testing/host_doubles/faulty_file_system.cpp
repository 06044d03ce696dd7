/*
 * Forwards calls to an inner file system and makes a chosen one fail. Each method here that stands
 * for a system call first asks failing(), which logs the call and returns the error it must give,
 * if it is the chosen one. Calls of all kinds share one numbering, so a test can count the calls
 * of a whole run and then fail them one by one. room_ follows each open handle, and once the disk
 * is full, write measures against it.
 */
#include "host_doubles/faulty_file_system.h"

#include <algorithm>
#include <cerrno>

namespace fenwaro {

// The call is logged before the comparison, so the size of the log is the number of this call. The
// initial failAt_ of 0 matches no call, as the first one is number 1.
int FaultyFileSystem::failing(Call call) {
    kinds_.push_back(call);
    if (kinds_.size() != failAt_) return 0;
    // Nothing clears this flag again: the disk stays full even if failCall() picks another call
    // later.
    if (error_ == ENOSPC) diskFull_ = true;
    return error_;
}

CallResult FaultyFileSystem::opened(CallResult result) {
    // A failed open gets no entry, so openHandles() counts just the handles really given out. The
    // room starts at 0 and grows with writes and reservations.
    if (result.error == 0) room_[static_cast<FileHandle>(result.value)] = 0;
    return result;
}

CallResult FaultyFileSystem::openForReading(const std::string& path) {
    if (const int error = failing(Call::openForReading)) return {0, error};
    return opened(inner_.openForReading(path));
}

CallResult FaultyFileSystem::create(const std::string& path) {
    if (const int error = failing(Call::create)) return {0, error};
    return opened(inner_.create(path));
}

CallResult FaultyFileSystem::read(FileHandle file, void* into, std::size_t count, std::int64_t at) {
    if (const int error = failing(Call::read)) return {0, error};
    return inner_.read(file, into, count, at);
}

CallResult FaultyFileSystem::write(FileHandle file, const void* from, std::size_t count, std::int64_t at) {
    if (const int error = failing(Call::write)) return {0, error};
    auto it = room_.find(file);
    if (diskFull_ && it != room_.end()) {
        // The room is an end offset, not a number of free bytes. With room up to 100, a write of
        // 50 bytes at 80 is cut to 20, and one at 100 fails.
        const std::int64_t fits = std::max<std::int64_t>(it->second - at, 0);
        if (fits == 0) return {0, ENOSPC};
        count = static_cast<std::size_t>(std::min<std::int64_t>(fits, static_cast<std::int64_t>(count)));
    }
    const CallResult result = inner_.write(file, from, count, at);
    // Uses the bytes really written, which may be fewer than asked for. The maximum keeps a
    // rewrite near the start of the file from shrinking its room.
    if (result.error == 0 && it != room_.end()) it->second = std::max(it->second, at + result.value);
    return result;
}

CallResult FaultyFileSystem::size(FileHandle file) {
    if (const int error = failing(Call::size)) return {0, error};
    return inner_.size(file);
}

int FaultyFileSystem::close(FileHandle file) {
    // A failed close still lets go of the handle, as close() does.
    const int error = failing(Call::close);
    // The entry goes whatever the outcome, and the inner handle is closed even when this is the
    // chosen call. Otherwise a test of a failing close would see a leaked handle.
    room_.erase(file);
    const int result = inner_.close(file);
    // The chosen error takes precedence over the result of the inner close.
    return error != 0 ? error : result;
}

int FaultyFileSystem::reserve(FileHandle file, std::int64_t at, std::int64_t length) {
    if (const int error = failing(Call::reserve)) return error;
    // Comes after failing(), so a refused reservation still takes a number in the log.
    if (!reservations_) return EOPNOTSUPP;
    // Refused even if the range lies inside room the file already has.
    if (diskFull_) return ENOSPC;
    const int result = inner_.reserve(file, at, length);
    auto it = room_.find(file);
    // Reserved bytes stay writable on a full disk: after reserving 4096 bytes from 0, a write of
    // 1000 at 4000 still gets 96 through.
    if (result == 0 && it != room_.end()) it->second = std::max(it->second, at + length);
    return result;
}

int FaultyFileSystem::releaseReserved(FileHandle file, std::int64_t size) {
    if (const int error = failing(Call::releaseReserved)) return error;
    const int result = inner_.releaseReserved(file, size);
    auto it = room_.find(file);
    // Set outright, not to a maximum, because giving back a reservation has to be able to lower
    // the room.
    if (result == 0 && it != room_.end()) it->second = size;
    return result;
}

PathStatus FaultyFileSystem::status(const std::string& path) {
    if (const int error = failing(Call::status)) return {PathKind::missing, 0, error};
    return inner_.status(path);
}

DirectoryListing FaultyFileSystem::list(const std::string& directory) {
    if (const int error = failing(Call::list)) return {{}, error};
    return inner_.list(directory);
}

int FaultyFileSystem::sync(FileHandle file) {
    if (const int error = failing(Call::sync)) return error;
    return inner_.sync(file);
}

int FaultyFileSystem::rename(const std::string& from, const std::string& to) {
    // The chosen failure returns before the inner file system is reached, so both names stay as
    // they were.
    if (const int error = failing(Call::rename)) return error;
    return inner_.rename(from, to);
}

int FaultyFileSystem::remove(const std::string& path) {
    if (const int error = failing(Call::remove)) return error;
    return inner_.remove(path);
}

int FaultyFileSystem::makeDirectory(const std::string& path) {
    if (const int error = failing(Call::makeDirectory)) return error;
    return inner_.makeDirectory(path);
}

int FaultyFileSystem::copyPermissions(const std::string& from, const std::string& to) {
    if (const int error = failing(Call::copyPermissions)) return error;
    return inner_.copyPermissions(from, to);
}

PathText FaultyFileSystem::resolveLinks(const std::string& path) {
    if (const int error = failing(Call::resolveLinks)) return {{}, error};
    return inner_.resolveLinks(path);
}

const char* nameOf(FaultyFileSystem::Call call) {
    using Call = FaultyFileSystem::Call;
    // Without a default case, compilers can warn when a new Call has no name here. The "?" below
    // is for a value outside the enumeration.
    switch (call) {
        case Call::openForReading: return "open";
        case Call::create: return "create";
        case Call::read: return "read";
        case Call::write: return "write";
        case Call::size: return "size";
        case Call::close: return "close";
        case Call::reserve: return "reserve";
        case Call::releaseReserved: return "release";
        case Call::status: return "stat";
        case Call::list: return "list";
        case Call::sync: return "sync";
        case Call::rename: return "rename";
        case Call::remove: return "remove";
        case Call::makeDirectory: return "mkdir";
        case Call::copyPermissions: return "chmod";
        case Call::resolveLinks: return "resolve";
    }
    return "?";
}

}  // namespace fenwaro
