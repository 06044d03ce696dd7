/*
 * Keeps a file system in maps. Methods that take a path from the caller bring it to a normal form,
 * which is the key into files_ and directories_. Opening a file adds an entry to open_ that shares
 * ownership of its bytes, and calls on a handle work on those bytes without looking at the path
 * again. So a file that is renamed or removed stays usable through its open handles, and a write
 * shows at once through the others. Failures are returned as errno values.
 */
#include "host_doubles/memory_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace fenwaro {

// A leading "/" is kept, so "/a" and "a" are different files. root is the length that ".." cannot
// cut below: 1 for an absolute path, 0 for a relative one.
std::string MemoryFileSystem::normal(const std::string& path) {
    std::string out = !path.empty() && path.front() == '/' ? "/" : "";
    const std::size_t root = out.size();
    out.reserve(path.size());
    // The bound includes path.size() so that the part after the last "/" is handled too; an empty
    // one is dropped. Stepping past next then ends the loop.
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t next = path.find('/', at);
        if (next == std::string::npos) next = path.size();
        const std::string_view part(path.data() + at, next - at);
        if (part == "..") {
            const std::size_t slash = out.rfind('/');
            // Cuts the last component with its slash: "a/b/.." becomes "a". With none left to cut,
            // "a/.." becomes the empty path and "/.." stays "/".
            out.resize(slash == std::string::npos || slash < root ? root : slash);
        } else if (!part.empty() && part != ".") {
            // Right after the root no separator is added, or "/a" would come out as "//a".
            if (out.size() > root) out += '/';
            out += part;
        }
        at = next + 1;
    }
    return out;
}

// Expects a normal path: "a/b" gives "a", "/a" gives "/" and "a" gives the empty path, the top of
// relative paths.
std::string MemoryFileSystem::parentOf(const std::string& normalPath) {
    const std::size_t slash = normalPath.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : normalPath.substr(0, slash);
}

bool MemoryFileSystem::isDirectory(const std::string& normalPath) const {
    // The two top directories are not stored in the set. Counting them here is what ends the climb
    // in addDirectory().
    return normalPath.empty() || normalPath == "/" || directories_.count(normalPath) != 0;
}

void MemoryFileSystem::addDirectory(const std::string& path) {
    // Climbs until it meets a directory that exists: "a/b/c" adds three names. Stopping there is
    // enough, because a stored directory has its parents stored too.
    for (std::string dir = normal(path); !isDirectory(dir); dir = parentOf(dir)) directories_.insert(dir);
}

void MemoryFileSystem::addFile(const std::string& path, std::vector<std::uint8_t> bytes) {
    const std::string name = normal(path);
    addDirectory(parentOf(name));
    // A new vector replaces the old one, so handles already open keep the former bytes. create()
    // instead empties the vector in place.
    files_[name] = std::make_shared<Bytes>(std::move(bytes));
}

const std::vector<std::uint8_t>* MemoryFileSystem::contents(const std::string& path) const {
    auto it = files_.find(normal(path));
    // The pointer is not a copy: later writes show through it, and it lasts as long as the file or
    // an open handle holds the vector.
    return it == files_.end() ? nullptr : it->second.get();
}

CallResult MemoryFileSystem::opened(std::shared_ptr<Bytes> bytes, bool writable) {
    // Numbers are not reused, so a closed handle keeps giving EBADF and cannot reach a file opened
    // later.
    const FileHandle handle = nextHandle_++;
    open_[handle] = Open{std::move(bytes), writable};
    return {handle, 0};
}

CallResult MemoryFileSystem::openForReading(const std::string& path) {
    const std::string name = normal(path);
    if (isDirectory(name)) return {0, EISDIR};
    auto it = files_.find(name);
    if (it == files_.end()) return {0, ENOENT};
    return opened(it->second, false);
}

CallResult MemoryFileSystem::create(const std::string& path) {
    const std::string name = normal(path);
    if (isDirectory(name)) return {0, EISDIR};
    // Must come before the lookup below, which would leave an entry behind for a file that cannot
    // be created.
    if (!isDirectory(parentOf(name))) return {0, files_.count(parentOf(name)) ? ENOTDIR : ENOENT};
    // For a new name this adds a null pointer, which the branches below replace with an empty
    // vector.
    auto& file = files_[name];
    if (file)
        file->clear();  // like O_TRUNC: handles open on it see it empty
    else
        file = std::make_shared<Bytes>();
    return opened(file, true);
}

CallResult MemoryFileSystem::read(FileHandle file, void* into, std::size_t count, std::int64_t at) {
    auto it = open_.find(file);
    if (it == open_.end()) return {0, EBADF};
    if (at < 0) return {0, EINVAL};
    const Bytes& bytes = *it->second.bytes;
    // Reading at or past the end gives 0 bytes and no error. The check for negative offsets above
    // makes the unsigned comparison valid.
    if (static_cast<std::uint64_t>(at) >= bytes.size()) return {0, 0};
    // Cut at the end of the file: 8 bytes asked for at offset 6 of a 10-byte file give 4.
    const std::size_t n = std::min(count, bytes.size() - static_cast<std::size_t>(at));
    std::memcpy(into, bytes.data() + at, n);
    return {static_cast<std::int64_t>(n), 0};
}

CallResult MemoryFileSystem::write(FileHandle file, const void* from, std::size_t count, std::int64_t at) {
    auto it = open_.find(file);
    if (it == open_.end() || !it->second.writable) return {0, EBADF};
    if (at < 0) return {0, EINVAL};
    // Ahead of the limit check, so an empty write succeeds at any offset that is not negative, and
    // does not extend the file.
    if (count == 0) return {0, 0};
    if (at >= sizeLimit_) return {0, EFBIG};
    // With a limit of 100, a write of 30 bytes at 90 stores 10, and the next one at 100 fails with
    // EFBIG.
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), sizeLimit_ - at));
    Bytes& bytes = *it->second.bytes;
    const std::size_t end = static_cast<std::size_t>(at) + n;
    // Grows and never shrinks. A gap is filled with zeros: writing at 8 in a 5-byte file makes
    // bytes 5 to 7 zero.
    if (bytes.size() < end) bytes.resize(end);
    std::memcpy(bytes.data() + at, from, n);
    return {static_cast<std::int64_t>(n), 0};
}

CallResult MemoryFileSystem::size(FileHandle file) {
    auto it = open_.find(file);
    if (it == open_.end()) return {0, EBADF};
    return {static_cast<std::int64_t>(it->second.bytes->size()), 0};
}

int MemoryFileSystem::close(FileHandle file) { return open_.erase(file) ? 0 : EBADF; }

int MemoryFileSystem::reserve(FileHandle file, std::int64_t, std::int64_t) {
    // Memory has room for whatever stays below the size limit.
    auto it = open_.find(file);
    return it == open_.end() || !it->second.writable ? EBADF : 0;
}

// reserve() sets nothing aside, so there is nothing to give back and the file keeps its size.
int MemoryFileSystem::releaseReserved(FileHandle file, std::int64_t) {
    auto it = open_.find(file);
    return it == open_.end() || !it->second.writable ? EBADF : 0;
}

PathStatus MemoryFileSystem::status(const std::string& path) {
    const std::string name = normal(path);
    if (isDirectory(name)) return {PathKind::directory, 0, 0};
    auto it = files_.find(name);
    if (it != files_.end()) return {PathKind::regularFile, static_cast<std::int64_t>(it->second->size()), 0};
    return {PathKind::missing, 0, ENOENT};
}

DirectoryListing MemoryFileSystem::list(const std::string& directory) {
    const std::string dir = normal(directory);
    if (!isDirectory(dir)) return {{}, files_.count(dir) ? ENOTDIR : ENOENT};
    DirectoryListing listing;
    // Entries directly in dir: below it, with no further "/".
    const std::size_t prefix = dir.empty() ? 0 : dir == "/" ? 1 : dir.size() + 1;
    // prefix is the number of characters to strip. For the directory "a" it is 2: "a/x" is listed
    // as "x", "a" itself is too short, and "a/x/y" has a further slash.
    auto add = [&](const std::string& entry) {
        if (entry.size() <= prefix || entry.compare(0, dir.size(), dir) != 0) return;
        // Without this, "abc" would pass as an entry of "a". It does not apply to the top
        // directories, whose prefix has no separator to check.
        if (prefix > dir.size() && prefix > 1 && entry[dir.size()] != '/') return;
        if (entry.find('/', prefix) != std::string::npos) return;
        if (dir.empty() && entry.front() == '/') return;
        listing.names.push_back(entry.substr(prefix));
    };
    // Files come first and directories after, each group sorted by name, so the listing as a whole
    // is not sorted.
    for (const auto& entry : files_) add(entry.first);
    for (const std::string& entry : directories_) add(entry);
    return listing;
}

int MemoryFileSystem::sync(FileHandle file) { return open_.count(file) ? 0 : EBADF; }

int MemoryFileSystem::rename(const std::string& from, const std::string& to) {
    const std::string source = normal(from);
    const std::string target = normal(to);
    auto it = files_.find(source);
    // Just files can be renamed. The checks all come before the maps change, so a failed rename
    // leaves both names as they were.
    if (it == files_.end()) return isDirectory(source) ? EISDIR : ENOENT;
    if (isDirectory(target)) return EISDIR;
    if (!isDirectory(parentOf(target))) return ENOENT;
    // Handles open on the file replaced keep its bytes, as on POSIX.
    std::shared_ptr<Bytes> bytes = it->second;
    // Erasing before storing lets a file be renamed to itself; the other way round it would be
    // lost. The local pointer keeps the bytes alive in between.
    files_.erase(it);
    files_[target] = std::move(bytes);
    return 0;
}

int MemoryFileSystem::remove(const std::string& path) {
    const std::string name = normal(path);
    if (isDirectory(name)) return EISDIR;
    // Drops the map's share of the bytes; handles still open keep theirs until they are closed.
    return files_.erase(name) ? 0 : ENOENT;
}

int MemoryFileSystem::makeDirectory(const std::string& path) {
    const std::string name = normal(path);
    if (isDirectory(name) || files_.count(name)) return EEXIST;
    const std::string parent = parentOf(name);
    // The parent must exist already, whereas addDirectory() creates the missing ones.
    if (!isDirectory(parent)) return files_.count(parent) ? ENOTDIR : ENOENT;
    directories_.insert(name);
    return 0;
}

int MemoryFileSystem::copyPermissions(const std::string& from, const std::string& to) {
    // Files in memory carry no permissions; both must be there all the same.
    return files_.count(normal(from)) && files_.count(normal(to)) ? 0 : ENOENT;
}

PathText MemoryFileSystem::resolveLinks(const std::string& path) {
    // Memory has no links.
    const std::string name = normal(path);
    if (!files_.count(name) && !isDirectory(name)) return {{}, ENOENT};
    // Gives the path back as the caller wrote it, not in its normal form.
    return {path, 0};
}

}  // namespace fenwaro
