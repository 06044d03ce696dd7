#include "host/node_file_system.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

// 0 when done or when the file has no Node descriptor (memory files); else
// 1 + the place of Node's error code in the list that nodeSyncErrors mirrors,
// or 1 for a code not in it. Node's fs is looked up at each call, so that a
// test's hook on fs.fsyncSync sees it.
EM_JS(int, fenwaro_node_fsync, (int fd), {
    var stream = FS.getStream(fd);
    if (!stream || stream.nfd === undefined) return 0;
    try {
        require('fs').fsyncSync(stream.nfd);
        return 0;
    } catch (e) {
        var codes = ['EIO', 'ENOSPC', 'EDQUOT', 'EBADF', 'EINVAL', 'EROFS', 'EPERM', 'EACCES'];
        return 2 + codes.indexOf(e.code);
    }
});

// 1 for a file in memory (no Node descriptor under it), else 0.
EM_JS(int, fenwaro_memory_file, (int fd), {
    var stream = FS.getStream(fd);
    return stream && stream.nfd === undefined ? 1 : 0;
});
#endif

namespace fenwaro {

int NodeFileSystem::reserve(FileHandle file, std::int64_t at, std::int64_t length) {
#ifdef __EMSCRIPTEN__
    // A file in memory (the studio page's) has no disk to run out of: zeros
    // written ahead there would only be copied over again.
    if (fenwaro_memory_file(file) == 1) return 0;
#endif
    const CallResult current = size(file);
    if (current.error != 0) return current.error;
    const std::int64_t end = at + length;
    std::int64_t position = std::max(at, current.value);
    // Zeros go only where the file has no bytes yet: what it holds stays.
    constexpr std::int64_t step = std::int64_t{1} << 20;
    while (position < end) {
        const auto count = static_cast<std::size_t>(std::min(end - position, step));
        if (zeros_.size() < count) zeros_.assign(count, 0);
        const CallResult written = write(file, zeros_.data(), count, position);
        // A write that takes nothing and names no reason is a full disk all the same.
        const int error = written.error != 0 ? written.error : written.value == 0 ? ENOSPC : 0;
        if (error != 0) {
            // As a failed fallocate: no room taken, the file as it was.
            (void)releaseReserved(file, current.value);
            return error;
        }
        position += written.value;
    }
    return 0;
}

int NodeFileSystem::sync(FileHandle file) {
#ifdef __EMSCRIPTEN__
    // The C library's numbers differ from Linux's: the reason goes by its name.
    static constexpr int nodeSyncErrors[] = {EIO, ENOSPC, EDQUOT, EBADF, EINVAL, EROFS, EPERM, EACCES};
    const int answer = fenwaro_node_fsync(file);
    if (answer == 0) return 0;
    const int place = answer - 2;
    return place >= 0 && place < static_cast<int>(std::size(nodeSyncErrors)) ? nodeSyncErrors[place] : EIO;
#else
    return PosixFileSystem::sync(file);
#endif
}

std::int64_t NodeFileSystem::fileSizeLimit() {
    // "Max file size             4096                 unlimited            bytes"
    std::ifstream limits("/proc/self/limits");
    const std::string label = "Max file size";
    for (std::string line; std::getline(limits, line);) {
        if (!line.starts_with(label)) continue;
        const std::size_t first = line.find_first_not_of(' ', label.size());
        if (first == std::string::npos) return noSizeLimit;
        std::int64_t limit = 0;
        const char* begin = line.data() + first;
        const auto [stop, error] = std::from_chars(begin, line.data() + line.size(), limit);
        if (error != std::errc() || stop == begin || limit < 0) return noSizeLimit;  // "unlimited"
        return limit;
    }
    return noSizeLimit;
}

}  // namespace fenwaro
