#include "host/file_system.h"

#include <optional>

#include "host/stop.h"

namespace fenwaro {

void OutputRegistry::remove(GatheringFile* file) {
    for (auto it = files_.begin(); it != files_.end(); ++it) {
        if (*it == file) {
            files_.erase(it);
            return;
        }
    }
}

void OutputRegistry::flushAll() {
    std::optional<Stop> first;
    // A flush that fails takes its file out of the gathering, so every file
    // is tried once, in the order they were created.
    const std::vector<GatheringFile*> files = files_;
    for (GatheringFile* file : files) {
        try {
            file->flush();
        } catch (const Stop& stop) {
            if (!first) first = stop;
        }
    }
    if (first) throw *first;
}

void OutputRegistry::startWritingThrough() {
    if (writingThrough_) return;
    writingThrough_ = true;
    // The gathered bytes go into the room reserved for them; only then is the
    // rest of that room given back.
    flushAll();
    for (GatheringFile* file : files_) file->releaseUnusedRoom();
}

std::vector<std::uint8_t> SpareBuffers::take(std::size_t size) {
    // The smallest spare that is large enough.
    auto best = spare_.end();
    for (auto it = spare_.begin(); it != spare_.end(); ++it) {
        if (it->size() >= size && (best == spare_.end() || it->size() < best->size())) best = it;
    }
    // A new buffer is written whole once, so that it is all in memory from
    // the start and a run takes as much memory for a small library as for a large one.
    if (best == spare_.end()) return std::vector<std::uint8_t>(size);
    std::vector<std::uint8_t> buffer = std::move(*best);
    spare_.erase(best);
    return buffer;
}

void SpareBuffers::giveBack(std::vector<std::uint8_t> buffer) {
    if (!buffer.empty()) spare_.push_back(std::move(buffer));
}

int removeWrittenFile(FileSystem& files, const std::string& path) {
    if (files.status(path).kind != PathKind::regularFile) return 0;
    return files.remove(path);
}

}  // namespace fenwaro
