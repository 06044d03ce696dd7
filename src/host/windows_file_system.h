#pragma once

#include "host/file_system.h"

namespace fenwaro {

// The host's own file system on Windows, through the C runtime's binary file
// calls on wide-character paths. Windows has no file size limit of a process
// and no room to set aside ahead, so every write finds a full disk itself.
class WindowsFileSystem final : public FileSystem {
public:
    CallResult openForReading(const std::string& path) override;
    CallResult create(const std::string& path) override;
    CallResult read(FileHandle file, void* into, std::size_t count, std::int64_t at) override;
    CallResult write(FileHandle file, const void* from, std::size_t count, std::int64_t at) override;
    CallResult size(FileHandle file) override;
    int close(FileHandle file) override;
    int reserve(FileHandle file, std::int64_t at, std::int64_t length) override;
    int releaseReserved(FileHandle file, std::int64_t size) override;
    std::int64_t fileSizeLimit() override { return noSizeLimit; }
    PathStatus status(const std::string& path) override;
    DirectoryListing list(const std::string& directory) override;
    int sync(FileHandle file) override;
    int rename(const std::string& from, const std::string& to) override;
    int remove(const std::string& path) override;
    int makeDirectory(const std::string& path) override;
    int copyPermissions(const std::string& from, const std::string& to) override;
    PathText resolveLinks(const std::string& path) override;
};

}  // namespace fenwaro
