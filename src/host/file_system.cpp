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

}  // namespace fenwaro
