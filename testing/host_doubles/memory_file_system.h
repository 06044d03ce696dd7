#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace fenwaro {

// Files and directories held in memory, for fuzzing and tests: no file of
// the host is read or written. Paths are taken apart at "/"; "." and empty
// components are dropped and ".." goes up, so "a//b/./c" and "a/b/c" are one
// file. The top directory (relative paths) and "/" always exist.
//
// Like a process under a file size limit, a write stops short at
// fileSizeLimit and fails with EFBIG there.
class MemoryFileSystem final : public FileSystem {
public:
    explicit MemoryFileSystem(std::int64_t fileSizeLimit = noSizeLimit, std::size_t bufferBytes = defaultBufferBytes)
        : FileSystem(bufferBytes), sizeLimit_(fileSizeLimit) {}

    // Puts a file there, with every directory above it.
    void addFile(const std::string& path, std::vector<std::uint8_t> bytes);
    void addDirectory(const std::string& path);
    // The bytes of the file at the path, or null.
    [[nodiscard]] const std::vector<std::uint8_t>* contents(const std::string& path) const;
    [[nodiscard]] std::size_t openHandles() const { return open_.size(); }

    CallResult openForReading(const std::string& path) override;
    CallResult create(const std::string& path) override;
    CallResult read(FileHandle file, void* into, std::size_t count, std::int64_t at) override;
    CallResult write(FileHandle file, const void* from, std::size_t count, std::int64_t at) override;
    CallResult size(FileHandle file) override;
    int close(FileHandle file) override;
    int reserve(FileHandle file, std::int64_t at, std::int64_t length) override;
    int releaseReserved(FileHandle file, std::int64_t size) override;
    std::int64_t fileSizeLimit() override { return sizeLimit_; }
    PathStatus status(const std::string& path) override;
    DirectoryListing list(const std::string& directory) override;
    int sync(FileHandle file) override;
    int rename(const std::string& from, const std::string& to) override;
    int remove(const std::string& path) override;
    int makeDirectory(const std::string& path) override;
    int copyPermissions(const std::string& from, const std::string& to) override;
    PathText resolveLinks(const std::string& path) override;

private:
    using Bytes = std::vector<std::uint8_t>;
    struct Open {
        std::shared_ptr<Bytes> bytes;
        bool writable = false;
    };

    static std::string normal(const std::string& path);
    static std::string parentOf(const std::string& normalPath);
    bool isDirectory(const std::string& normalPath) const;
    CallResult opened(std::shared_ptr<Bytes> bytes, bool writable);

    std::map<std::string, std::shared_ptr<Bytes>> files_;
    std::set<std::string> directories_;
    std::map<FileHandle, Open> open_;
    FileHandle nextHandle_ = 3;
    std::int64_t sizeLimit_;
};

}  // namespace fenwaro
