#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace fenwaro {

// An open file of a FileSystem.
using FileHandle = int;

// What one call returned: a value (a handle, a byte count, a size) when
// error is 0, else the operating system's error number.
struct CallResult {
    std::int64_t value = 0;
    int error = 0;
};

enum class PathKind { missing, regularFile, directory, other };

// What a path names; when error is set (ENOENT for a path that names
// nothing), kind is missing.
struct PathStatus {
    PathKind kind = PathKind::missing;
    std::int64_t size = 0;  // of a regular file
    int error = 0;
};

struct DirectoryListing {
    std::vector<std::string> names;
    int error = 0;
};

// A path the file system worked out; when error is set, path is empty.
struct PathText {
    std::string path;
    int error = 0;
};

// A file that gathers writes in memory and can be told to hand them to the
// operating system and to give back the room it holds on the disk.
class GatheringFile {
public:
    virtual void flush() = 0;
    virtual void releaseUnusedRoom() noexcept = 0;

protected:
    ~GatheringFile() = default;
};

// The output files open on one file system. When one of them cannot reserve
// room ahead any longer, all of them write their gathered bytes and give back
// what they reserved, and from then on every write goes to the operating
// system as it comes, so that a full disk shows at the write that finds it.
class OutputRegistry {
public:
    void add(GatheringFile* file) { files_.push_back(file); }
    void remove(GatheringFile* file);
    [[nodiscard]] bool writingThrough() const { return writingThrough_; }

    // Hands every gathered byte to the operating system. A failure is a
    // failed write (Stop); the other files are flushed all the same, and the
    // first failure is the one reported.
    void flushAll();

    void startWritingThrough();

private:
    std::vector<GatheringFile*> files_;
    bool writingThrough_ = false;
};

// Buffers of files closed before, taken again by the next file, so that a
// run keeps using the same few buffers however many files it goes through,
// and its memory does not depend on what it converts.
class SpareBuffers {
public:
    // A buffer of at least `size` bytes, of any content.
    [[nodiscard]] std::vector<std::uint8_t> take(std::size_t size);
    void giveBack(std::vector<std::uint8_t> buffer);

private:
    std::vector<std::vector<std::uint8_t>> spare_;
};

// Every call that the byte-file layer and the path look-ups make to the
// operating system, so that a test can put files in memory or make any one
// call fail. Positions are the caller's: reads and writes name their offset.
//
// Besides the calls, a file system keeps the registry of the output files
// open on it and the buffers its files leave behind, and says how large
// those buffers are.
class FileSystem {
public:
    // How much a file gathers before it writes, and reads ahead at most; with
    // 0, every read and write goes to the operating system as it comes.
    static constexpr std::size_t defaultBufferBytes = std::size_t{1} << 20;

    explicit FileSystem(std::size_t bufferBytes = defaultBufferBytes) : bufferBytes_(bufferBytes) {}
    virtual ~FileSystem() = default;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    [[nodiscard]] virtual CallResult openForReading(const std::string& path) = 0;
    // Creates an empty file for reading and writing, replacing one that exists.
    [[nodiscard]] virtual CallResult create(const std::string& path) = 0;
    // A partial transfer is a count below `count`; 0 from read is the end of the file.
    [[nodiscard]] virtual CallResult read(FileHandle file, void* into, std::size_t count, std::int64_t at) = 0;
    [[nodiscard]] virtual CallResult write(FileHandle file, const void* from, std::size_t count, std::int64_t at) = 0;
    [[nodiscard]] virtual CallResult size(FileHandle file) = 0;
    // The handle is gone afterwards, whatever the result.
    [[nodiscard]] virtual int close(FileHandle file) = 0;
    // Sets room aside on the disk for bytes up to at + length without
    // changing the file's size. EOPNOTSUPP when the file system cannot.
    [[nodiscard]] virtual int reserve(FileHandle file, std::int64_t at, std::int64_t length) = 0;
    // Gives back the room set aside past the file's end, which is `size`.
    [[nodiscard]] virtual int releaseReserved(FileHandle file, std::int64_t size) = 0;
    // The largest size a file written by this process may reach.
    [[nodiscard]] virtual std::int64_t fileSizeLimit() = 0;

    [[nodiscard]] virtual PathStatus status(const std::string& path) = 0;
    [[nodiscard]] virtual DirectoryListing list(const std::string& directory) = 0;

    // Hands what the file holds to the disk itself, so that it outlasts a power cut.
    [[nodiscard]] virtual int sync(FileHandle file) = 0;
    // Puts the file `from` in the place of `to` in one step, replacing a file
    // that is there: `to` is the old file or the new one, never neither.
    [[nodiscard]] virtual int rename(const std::string& from, const std::string& to) = 0;
    [[nodiscard]] virtual int remove(const std::string& path) = 0;
    // Makes one directory, whose parent must exist; EEXIST when the path names anything.
    [[nodiscard]] virtual int makeDirectory(const std::string& path) = 0;
    // Gives the file `to` the access permissions of the file `from`.
    [[nodiscard]] virtual int copyPermissions(const std::string& from, const std::string& to) = 0;
    // The path with every symbolic link in it followed: where a file that
    // replaces the one at `path` has to go for the link to stay a link.
    [[nodiscard]] virtual PathText resolveLinks(const std::string& path) = 0;

    [[nodiscard]] std::size_t bufferBytes() const { return bufferBytes_; }
    [[nodiscard]] OutputRegistry& outputs() { return outputs_; }
    [[nodiscard]] SpareBuffers& buffers() { return buffers_; }

    static constexpr std::int64_t noSizeLimit = std::numeric_limits<std::int64_t>::max();

private:
    std::size_t bufferBytes_;
    OutputRegistry outputs_;
    SpareBuffers buffers_;
};

// Removes the file that a failed run wrote at `path`, when it is a regular
// file: a device, a pipe or a directory given as the output (/dev/full, say)
// is no file of the run's and stays. The error of the removal, or 0.
[[nodiscard]] int removeWrittenFile(FileSystem& files, const std::string& path);

// Called once at the start: a file size limit of the process then shows as a
// short write, as a full disk does, rather than end the program.
void treatFileSizeLimitAsFullDisk();

}  // namespace fenwaro
