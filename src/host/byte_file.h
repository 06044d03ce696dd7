#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fenwaro {

// A file read or written as raw bytes, positioned by the program itself.
//
// read() and write() report how many bytes moved: a read stops short at the
// end of the file, a write stops short when the disk is full (ENOSPC) or the
// file size limit is reached (EFBIG). Every other failure of the operating
// system ends the program as a failed file operation naming the path shown
// to the user.
class ByteFile {
public:
    ByteFile() = default;
    ~ByteFile();
    ByteFile(ByteFile&& other) noexcept;
    ByteFile& operator=(ByteFile&& other) noexcept;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;

    // hostPath is opened; shownPath names the file in messages.
    [[nodiscard]] static ByteFile openForReading(const std::string& hostPath, const std::string& shownPath);
    // Creates an empty file, replacing one that exists.
    [[nodiscard]] static ByteFile create(const std::string& hostPath, const std::string& shownPath);

    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }

    // Reads from a file that is never written while open may be served from
    // a buffer of this many bytes filled by larger reads.
    void enableReadAhead(std::size_t bytes);
    [[nodiscard]] const std::string& shownPath() const { return shownPath_; }

    [[nodiscard]] std::size_t write(const void* data, std::size_t count);
    [[nodiscard]] std::size_t read(void* data, std::size_t count);
    // A write or read for which anything short is a failed file operation.
    void writeAll(const void* data, std::size_t count);
    void readAll(void* data, std::size_t count);

    // Positions beyond the end are allowed; before the start they are not.
    void seek(std::int64_t position);
    [[nodiscard]] std::int64_t position() const { return position_; }
    [[nodiscard]] std::int64_t size() const;

    void close();

private:
    ByteFile(int fd, std::string shownPath) : fd_(fd), shownPath_(std::move(shownPath)) {}

    std::size_t readFromFile(unsigned char* into, std::size_t count);

    int fd_ = -1;
    std::string shownPath_;
    std::vector<unsigned char> readAhead_;
    std::int64_t readAheadStart_ = 0;
    std::size_t readAheadSize_ = 0;
    std::int64_t position_ = 0;
    int lastShortWriteError_ = 0;
};

// Called once at the start: a file size limit of the process then shows as a
// short write, as a full disk does, rather than end the program.
void treatFileSizeLimitAsFullDisk();

}  // namespace fenwaro
