#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "host/file_system.h"

namespace fenwaro {

// Passes every call on to another file system, counts them, and makes a
// chosen one fail with a chosen error, to show how the program ends at each.
//
// ENOSPC leaves the disk full: after the failed call, every write that needs
// room a file does not have yet (past its size and its reservation) comes out
// short or fails with ENOSPC, and so does every reservation.
class FaultyFileSystem final : public FileSystem {
public:
    enum class Call {
        openForReading, create, read, write, size, close, reserve, releaseReserved, status, list,
        sync, rename, remove, makeDirectory, copyPermissions, resolveLinks,
    };

    explicit FaultyFileSystem(FileSystem& inner) : FaultyFileSystem(inner, inner.bufferBytes()) {}
    FaultyFileSystem(FileSystem& inner, std::size_t bufferBytes) : FileSystem(bufferBytes), inner_(inner) {}

    // Call number `number` (the first call is 1) fails with `error`.
    void failCall(std::size_t number, int error) {
        failAt_ = number;
        error_ = error;
    }
    // Every reservation answers EOPNOTSUPP, as on a file system that has none.
    void withoutReservations() { reservations_ = false; }

    [[nodiscard]] std::size_t calls() const { return kinds_.size(); }
    [[nodiscard]] Call kindOf(std::size_t number) const { return kinds_.at(number - 1); }
    [[nodiscard]] std::size_t openHandles() const { return room_.size(); }

    CallResult openForReading(const std::string& path) override;
    CallResult create(const std::string& path) override;
    CallResult read(FileHandle file, void* into, std::size_t count, std::int64_t at) override;
    CallResult write(FileHandle file, const void* from, std::size_t count, std::int64_t at) override;
    CallResult size(FileHandle file) override;
    int close(FileHandle file) override;
    int reserve(FileHandle file, std::int64_t at, std::int64_t length) override;
    int releaseReserved(FileHandle file, std::int64_t size) override;
    std::int64_t fileSizeLimit() override { return inner_.fileSizeLimit(); }
    PathStatus status(const std::string& path) override;
    DirectoryListing list(const std::string& directory) override;
    int sync(FileHandle file) override;
    int rename(const std::string& from, const std::string& to) override;
    int remove(const std::string& path) override;
    int makeDirectory(const std::string& path) override;
    int copyPermissions(const std::string& from, const std::string& to) override;
    PathText resolveLinks(const std::string& path) override;

private:
    // Counts the call; the error it is to fail with, or 0.
    int failing(Call call);
    CallResult opened(CallResult result);

    FileSystem& inner_;
    std::vector<Call> kinds_;
    std::size_t failAt_ = 0;
    int error_ = 0;
    bool diskFull_ = false;
    bool reservations_ = true;
    // Open handles, with the bytes each file has room for.
    std::map<FileHandle, std::int64_t> room_;
};

[[nodiscard]] const char* nameOf(FaultyFileSystem::Call call);

}  // namespace fenwaro
