#pragma once

#include <cstdint>
#include <vector>

#include "host/posix_file_system.h"

namespace fenwaro {

// The host's files as a WebAssembly program under Node.js reaches them: the
// POSIX calls, passed on to the host's own by Node.js (NODERAWFS), but for
// the two that Node.js has no call for, which this one makes of others.
class NodeFileSystem final : public PosixFileSystem {
public:
    // Node.js has no fallocate: the room is taken by writing zeros past the
    // file's end, which releaseReserved, a truncate, cuts off again.
    int reserve(FileHandle file, std::int64_t at, std::int64_t length) override;
    // Node.js has no getrlimit (the C library's answers "no limit"): the
    // limit comes from the process's own entry in /proc.
    std::int64_t fileSizeLimit() override;
    // Under NODERAWFS the C library's fsync returns at once: the bytes reach
    // the disk only by Node's own fsync on the file's Node descriptor. Files
    // in memory (the page) have no descriptor and nothing to flush.
    int sync(FileHandle file) override;

private:
    std::vector<std::uint8_t> zeros_;
};

}  // namespace fenwaro
