#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace fenwaro {

// A file read or written as raw bytes, positioned by the program itself,
// through the file system it was opened on.
//
// read() and write() report how many bytes moved: a read stops short at the
// end of the file, a write stops short when the disk is full (ENOSPC), the
// quota is spent (EDQUOT) or the file size limit is reached (EFBIG). Every
// other failure of the operating system ends the program as a failed file
// operation naming the path shown to the user.
//
// A created file gathers its writes in memory and hands them on in large
// transfers; size(), position() and reads show the file as the program wrote
// it. Bytes are gathered only below the file size limit and only into room
// reserved on the disk beforehand (a buffer's size ahead at a time, as the
// file system gives it), so a write that finds the disk full comes
// out short exactly where it would without the gathering. Gathered bytes reach
// the disk at flush(), at close() and when the buffer is full; a failure then
// is a failed write.
class ByteFile {
public:
    ByteFile();
    ~ByteFile();
    ByteFile(ByteFile&& other) noexcept;
    ByteFile& operator=(ByteFile&& other) noexcept;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;

    // hostPath is opened; shownPath names the file in messages.
    [[nodiscard]] static ByteFile openForReading(FileSystem& files, const std::string& hostPath,
                                                 const std::string& shownPath);
    // Creates an empty file, replacing one that exists.
    [[nodiscard]] static ByteFile create(FileSystem& files, const std::string& hostPath, const std::string& shownPath);

    [[nodiscard]] bool isOpen() const;

    // Reads from a file that is never written while open may be served from
    // a buffer of this many bytes (at most the file system's buffer size)
    // filled by larger reads.
    void enableReadAhead(std::size_t bytes);
    [[nodiscard]] const std::string& shownPath() const;

    [[nodiscard]] std::size_t write(const void* data, std::size_t count);
    [[nodiscard]] std::size_t read(void* data, std::size_t count);
    // A write or read for which anything short is a failed file operation.
    void writeAll(const void* data, std::size_t count);
    void readAll(void* data, std::size_t count);

    // Positions beyond the end are allowed; before the start they are not.
    void seek(std::int64_t position);
    [[nodiscard]] std::int64_t position() const;
    [[nodiscard]] std::int64_t size() const;

    // Hands the gathered bytes to the operating system.
    void flush();
    // Hands them on to the disk itself: they outlast a power cut.
    void sync();
    void close();

private:
    struct State;
    explicit ByteFile(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

// Every byte of the file at hostPath, read in one piece: for the inputs
// that a program takes whole (a bank, a song, a module). A failure is a
// failed file operation naming shownPath.
[[nodiscard]] std::vector<std::uint8_t> readWholeFile(FileSystem& files, const std::string& hostPath,
                                                      const std::string& shownPath);

}  // namespace fenwaro
