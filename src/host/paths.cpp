/*
 * Turns DOS-style paths into host paths and finds what they name when the letter case on disk
 * differs. hostPathOf rewrites text alone; the look-ups ask the FileSystem passed in, and statusOf
 * decides whether a failed status means not found or a thrown Stop. findInputPath corrects a path
 * component by component, and outputPathOf applies it to the directory part alone.
 */
#include "host/paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/stop.h"

namespace fenwaro {

namespace {

// Errors that mean the path leads nowhere the program may go.
bool meansNotThere(int error) {
    // EACCES is listed, so a directory that may not be searched reads as missing; an error outside
    // the list, such as EIO, ends the operation.
    return error == ENOENT || error == ENOTDIR || error == EACCES || error == ELOOP || error == ENAMETOOLONG;
}

PathStatus statusOf(FileSystem& files, const std::string& path, const std::string& shownPath) {
    PathStatus status = files.status(path);
    if (status.error == 0) return status;
    if (meansNotThere(status.error)) return {};
    failFileOperation("stat", shownPath, std::strerror(status.error));
}

bool existsAtAll(FileSystem& files, const std::string& path, const std::string& shownPath) {
    return statusOf(files, path, shownPath).kind != PathKind::missing;
}

// The entry of dir whose name equals name but for letter case, or "".
std::string matchInDirectory(FileSystem& files, const std::string& dir, const std::string& name,
                             const std::string& shownPath) {
    const DirectoryListing listing = files.list(dir);
    if (listing.error != 0) {
        if (meansNotThere(listing.error)) return {};
        failFileOperation("list", shownPath, std::strerror(listing.error));
    }
    // When entries differ only in case, the first in listing order wins.
    for (const std::string& entry : listing.names) {
        if (sameIgnoringCase(name, entry)) return entry;
    }
    return {};
}

// "/a//b/" gives "a" and "b": empty parts vanish, and the outer slashes with them, so callers
// restore those they need.
std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (c == '/') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

std::string joined(const std::string& dir, const std::string& name) {
    // An empty dir stands for the current directory; a slash added here would turn "a" into the
    // absolute "/a".
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace

bool isDosSeparator(char c) { return c == '\\' || c == '/'; }

std::string directoryOf(const std::string& hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    return slash == std::string::npos ? "" : hostPath.substr(0, slash + 1);
}

// Off Windows "C:\BANKS\GM.SF2" becomes "/BANKS/GM.SF2", but "C:GM.SF2" the relative "GM.SF2".
std::string hostPathOf(const std::string& dosPath) {
    std::string path = dosPath;
#if !defined(_WIN32)
    // On Windows a drive letter is a real drive and stays.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        path.erase(0, 2);
#endif
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

std::string findInputPath(FileSystem& files, const std::string& hostPath, const std::string& shownPath) {
#if defined(_WIN32)
    // Windows finds names without regard to letter case itself.
    (void)files;
    (void)shownPath;
    return hostPath;
#endif
    if (hostPath.empty() || existsAtAll(files, hostPath, shownPath)) return hostPath;
    std::string found = hostPath.front() == '/' ? "/" : "";
    const std::vector<std::string> parts = componentsOf(hostPath);
    // With only "BANKS/gm.SF2" on disk, "Banks/GM.sf2" resolves so: "Banks" is missing, the
    // current directory is listed, and found becomes "BANKS"; then "BANKS/GM.sf2" is missing, and
    // the listing of "BANKS" supplies "gm.SF2". An exact name is preferred at each level, and a
    // level once settled is not tried again.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string exact = joined(found, parts[i]);
        if (parts[i] == "." || parts[i] == ".." || existsAtAll(files, exact, shownPath)) {
            found = exact;
            continue;
        }
        std::string match = matchInDirectory(files, found, parts[i], shownPath);
        // One unmatched component gives back the whole path as written, not a half-corrected one.
        if (match.empty()) return hostPath;
        found = joined(found, match);
    }
    // componentsOf dropped the final slash, and outputPathOf appends the file name straight to
    // this result.
    if (!hostPath.empty() && hostPath.back() == '/') found += '/';
    return found;
}

std::string outputPathOf(FileSystem& files, const std::string& hostPath, const std::string& shownPath) {
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return hostPath;
    std::string dir = hostPath.substr(0, slash + 1);
    std::string resolved = findInputPath(files, dir, shownPath);
    return resolved + hostPath.substr(slash + 1);
}

void makeDirectories(FileSystem& files, const std::string& hostPath, const std::string& shownPath) {
    std::string at = !hostPath.empty() && hostPath.front() == '/' ? "/" : "";
    // "a/b/c" is made as "a", "a/b", "a/b/c". A regular file in the way makes the second status
    // check fail, so EEXIST is reported; directories made before a failure stay.
    for (const std::string& part : componentsOf(hostPath)) {
        at = joined(at, part);
        if (statusOf(files, at, shownPath).kind == PathKind::directory) continue;
        const int error = files.makeDirectory(at);
        // Made by another process in the meantime: there all the same.
        if (error == 0 || (error == EEXIST && statusOf(files, at, shownPath).kind == PathKind::directory)) continue;
        failFileOperation("create directory", shownPath, std::strerror(error));
    }
}

bool isRegularFile(FileSystem& files, const std::string& hostPath, const std::string& shownPath) {
    return regularFileSize(files, hostPath, shownPath).has_value();
}

bool isDirectory(FileSystem& files, const std::string& hostPath, const std::string& shownPath) {
    return statusOf(files, hostPath, shownPath).kind == PathKind::directory;
}

std::optional<std::int64_t> regularFileSize(FileSystem& files, const std::string& hostPath,
                                            const std::string& shownPath) {
    const PathStatus status = statusOf(files, hostPath, shownPath);
    // An empty file gives 0 rather than nothing, so isRegularFile holds for it too.
    if (status.kind != PathKind::regularFile) return std::nullopt;
    return status.size;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal would otherwise read past a shorter b; the
    // casts are there because std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool hasExtension(std::string_view name, std::string_view extension) {
    // The size test keeps the subtraction from wrapping. For "GM.SF2" and ".sf2" it is 6 - 4 = 2,
    // and the text from 2 on is ".SF2".
    return name.size() >= extension.size() && sameIgnoringCase(name.substr(name.size() - extension.size()), extension);
}

}  // namespace fenwaro
