// Paths on Windows are the user's own: a drive letter stays, "\" and "/"
// both separate directories (kept as "/", which every file call takes), and
// the file system itself finds names without regard to letter case.

#include "host/paths.h"

#include <sys/stat.h>

#include "host/windows_text.h"

namespace fenwaro {

bool isDosSeparator(char c) { return c == '\\' || c == '/'; }

std::string hostPathOf(const std::string& dosPath) {
    std::string path = dosPath;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

std::string findInputPath(const std::string& hostPath) { return hostPath; }

std::string outputPathOf(const std::string& hostPath) { return hostPath; }

bool isRegularFile(const std::string& hostPath) { return regularFileSize(hostPath).has_value(); }

std::optional<std::int64_t> regularFileSize(const std::string& hostPath) {
    struct _stati64 info {};
    if (::_wstati64(wideTextOf(hostPath).c_str(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG)
        return std::nullopt;
    return static_cast<std::int64_t>(info.st_size);
}

}  // namespace fenwaro
