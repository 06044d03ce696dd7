#include "host/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <vector>

namespace fenwaro {

namespace {

bool existsAtAll(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool sameIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

// The entry of dir whose name equals name but for letter case, or "".
std::string matchInDirectory(const std::string& dir, const std::string& name) {
    std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
    if (!handle) return {};
    while (const dirent* entry = ::readdir(handle.get())) {
        if (sameIgnoringCase(name, entry->d_name)) return entry->d_name;
    }
    return {};
}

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
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace

bool isDosSeparator(char c) { return c == '\\' || c == '/'; }

std::string hostPathOf(const std::string& dosPath) {
    std::string path = dosPath;
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        path.erase(0, 2);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

std::string findInputPath(const std::string& hostPath) {
    if (hostPath.empty() || existsAtAll(hostPath)) return hostPath;
    std::string found = hostPath.front() == '/' ? "/" : "";
    const std::vector<std::string> parts = componentsOf(hostPath);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string exact = joined(found, parts[i]);
        if (parts[i] == "." || parts[i] == ".." || existsAtAll(exact)) {
            found = exact;
            continue;
        }
        std::string match = matchInDirectory(found, parts[i]);
        if (match.empty()) return hostPath;
        found = joined(found, match);
    }
    if (!hostPath.empty() && hostPath.back() == '/') found += '/';
    return found;
}

std::string outputPathOf(const std::string& hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return hostPath;
    std::string dir = hostPath.substr(0, slash + 1);
    std::string resolved = findInputPath(dir);
    return resolved + hostPath.substr(slash + 1);
}

bool isRegularFile(const std::string& hostPath) { return regularFileSize(hostPath).has_value(); }

std::optional<std::int64_t> regularFileSize(const std::string& hostPath) {
    struct stat info {};
    if (::stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

}  // namespace fenwaro
