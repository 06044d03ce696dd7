/*
 * Reads and writes host files through explicit offsets, gathering small writes of created files in
 * a memory window and serving small reads of opened files from a read-ahead buffer. ByteFile is a
 * movable handle on a heap-allocated State, which owns the file handle, the program's position and
 * both buffers. A write first tries gather and falls back to writeThrough; a read goes to
 * readCreated or readOpened, depending on how the file came to be. Created files also register
 * with the file system's shared outputs, so they can be flushed together or told to stop
 * gathering. Closing takes the file off that register, flushes, gives back unused room and then
 * closes the handle.
 */
#include "host/byte_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/stop.h"

namespace fenwaro {

namespace {

std::string reasonOf(int error) { return std::strerror(error); }

// Errors that mean no more bytes fit, EFBIG (the file is too large) included. writeThrough answers
// these with a short count, other errors with a failure.
bool isFullDisk(int error) {
#if defined(EDQUOT)
    if (error == EDQUOT) return true;  // a quota spent: Windows has no such error
#endif
    return error == ENOSPC || error == EFBIG;
}

}  // namespace

struct ByteFile::State final : GatheringFile {
    State(FileSystem& files, FileHandle handle, std::string shownPath, bool output)
        : files(files), handle(handle), shownPath(std::move(shownPath)), output(output) {}
    // A copy would close the same handle twice, and outputs() keeps the address of a created
    // file's State.
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { closeQuietly(); }

    FileSystem& files;
    FileHandle handle;
    std::string shownPath;
    bool open = true;
    const bool output;
    // Moved by seek and by finished transfers; the file system calls get their offset passed in,
    // so no cursor of the operating system has to be kept in step.
    std::int64_t position = 0;
    // Why the last short write stopped; writeAll needs it because write itself returns just a
    // count.
    int lastShortWriteError = 0;

    // Files opened for reading: bytes read ahead, from readAheadStart.
    std::vector<std::uint8_t> readAhead;
    // 0 until enableReadAhead is called, which sends reads straight to the file.
    std::size_t readAheadCapacity = 0;
    std::int64_t readAheadStart = 0;
    std::size_t readAheadSize = 0;

    // Created files: the bytes gathered for [windowStart, windowStart + windowLength),
    // which hold what the program last wrote there, at the front of `window`.
    std::vector<std::uint8_t> window;
    std::size_t windowLength = 0;
    std::int64_t windowStart = 0;
    std::int64_t diskSize = 0;     // what the operating system holds
    std::int64_t reservedEnd = 0;  // room is set aside for the bytes below this
    std::int64_t sizeLimit = FileSystem::noSizeLimit;
    // Set by create alone, and cleared for good when a flush fails or the file system has no
    // reservations.
    bool gathering = false;

    bool windowEmpty() const { return windowLength == 0; }
    std::int64_t windowEnd() const { return windowStart + static_cast<std::int64_t>(windowLength); }
    // The window may lie inside, across or beyond what the disk holds: with diskSize 600 and a
    // window of 400 bytes from 1000, the size is 1400; with diskSize 2000 it stays 2000.
    std::int64_t logicalSize() const { return windowEmpty() ? diskSize : std::max(diskSize, windowEnd()); }

    void flush() override {
        if (windowEmpty()) return;
        std::size_t done = 0;
        while (done < windowLength) {
            const CallResult r =
                files.write(handle, window.data() + done, windowLength - done, windowStart + static_cast<std::int64_t>(done));
            // A transfer of 0 bytes without an error counts as a full disk; otherwise the loop
            // would never end.
            const int error = r.error != 0 ? r.error : r.value == 0 ? ENOSPC : 0;
            if (error != 0) {
                // What did not reach the disk is given up: the file stays a
                // prefix of what the program wrote, and nothing more is gathered.
                windowLength = 0;
                gathering = false;
                failFileOperation("write", shownPath, reasonOf(error));
            }
            done += static_cast<std::size_t>(r.value);
            // Updated after each partial transfer, so that it still tells what arrived when a
            // later one fails.
            diskSize = std::max(diskSize, windowStart + static_cast<std::int64_t>(done));
        }
        windowLength = 0;
    }

    void releaseUnusedRoom() noexcept override {
        // Gathered bytes count on their reserved room, so nothing is released before the window is
        // empty.
        if (!open || !windowEmpty() || reservedEnd <= diskSize) return;
        // Room that cannot be given back is only room: the file is whole.
        (void)files.releaseReserved(handle, diskSize);
        reservedEnd = diskSize;
    }

    // The close for the destructor and for a flush that failed in close(): a Stop from the flush
    // is swallowed, since a destructor must not throw. A failed flush leaves the window empty, so
    // releasing the room still works afterwards.
    void closeQuietly() noexcept {
        if (!open) return;
        if (output) {
            files.outputs().remove(this);
            try {
                flush();
            } catch (const Stop&) {
            }
            releaseUnusedRoom();
        }
        open = false;
        (void)files.close(handle);
        giveBackBuffers();
    }

    void giveBackBuffers() noexcept {
        windowLength = 0;
        files.buffers().giveBack(std::move(window));
        files.buffers().giveBack(std::move(readAhead));
        // Moved-from vectors are reset to plainly empty ones, because gather takes a new buffer
        // when `window` is empty.
        window = {};
        readAhead = {};
        readAheadCapacity = 0;
        readAheadSize = 0;
    }

    // Sets room aside for the bytes below `end`, a step ahead at a time.
    bool reserveUpTo(std::int64_t end) {
        const auto step = static_cast<std::int64_t>(files.bufferBytes());
        // With a step of 65536 and nothing reserved, a write ending at 100 reserves up to 65536,
        // and one ending at 200000 reserves up to 200000. gather has already refused an `end`
        // above sizeLimit, so the target always covers `end`.
        const std::int64_t target = std::min(sizeLimit, std::max(end, reservedEnd + step));
        const int error = files.reserve(handle, reservedEnd, target - reservedEnd);
        if (error == 0) {
            reservedEnd = target;
            return true;
        }
        if (error == EOPNOTSUPP) {
            // Without reservations this file cannot know that the disk takes
            // its bytes, so it writes them as they come.
            gathering = false;
            flush();
        } else {
            // Any other failure, such as a full disk, concerns the other created files too: gather
            // asks writingThrough() before it keeps bytes.
            files.outputs().startWritingThrough();
        }
        return false;
    }

    // Takes the bytes into the window when they may wait there.
    bool gather(const std::uint8_t* bytes, std::size_t count) {
        const std::int64_t end = position + static_cast<std::int64_t>(count);
        // Most writes append to the window, into room reserved before.
        if (position == windowEnd() && windowLength != 0 && end <= reservedEnd && count <= window.size() - windowLength &&
            gathering && !files.outputs().writingThrough()) {
            std::memcpy(window.data() + windowLength, bytes, count);
            windowLength += count;
            return true;
        }
        if (!gathering || files.outputs().writingThrough()) return false;
        const std::size_t gatherBytes = files.bufferBytes();
        if (end > sizeLimit || count > gatherBytes) return false;
        if (!windowEmpty()) {
            // A write may overlap the window or touch its end, but not leave a gap, as the window
            // is flushed as one run. For a window over [1000, 1400), a write at 1400 joins and one
            // at 1401 does not.
            const bool joins = position >= windowStart && position <= windowEnd();
            if (!joins || std::max(end, windowEnd()) - windowStart > static_cast<std::int64_t>(gatherBytes)) {
                // Bytes wholly before the window (a length field filled in
                // later) go straight to the disk; anything else starts anew.
                if (!joins && end <= windowStart) return false;
                flush();
            }
        }
        // Room is reserved before the bytes are kept, so that a full disk shows up at this write
        // and not at a later flush.
        if (end > reservedEnd && !reserveUpTo(end)) return false;
        if (windowEmpty()) {
            windowStart = position;
            if (window.empty()) window = files.buffers().take(gatherBytes);
        }
        const auto offset = static_cast<std::size_t>(position - windowStart);
        std::memcpy(window.data() + offset, bytes, count);
        // Overwriting inside the window must not shorten it: 100 bytes at offset 200 of a 400-byte
        // window leave the length at 400.
        windowLength = std::max(windowLength, offset + count);
        return true;
    }

    // Writes at the position and moves it by what arrived. The window goes out first unless the
    // write ends at or before its start; flushed later, its older bytes would cover the newer
    // ones.
    std::size_t writeThrough(const std::uint8_t* bytes, std::size_t count) {
        if (!windowEmpty() && position + static_cast<std::int64_t>(count) > windowStart) flush();
        std::size_t done = 0;
        // One logical write; the loop only completes a partial transfer, and the
        // call that finds the disk full ends it with the count so far.
        while (done < count) {
            const CallResult r = files.write(handle, bytes + done, count - done, position);
            if (r.error != 0) {
                if (isFullDisk(r.error)) {
                    lastShortWriteError = r.error;
                    break;
                }
                failFileOperation("write", shownPath, reasonOf(r.error));
            }
            if (r.value == 0) {
                lastShortWriteError = ENOSPC;
                break;
            }
            done += static_cast<std::size_t>(r.value);
            position += r.value;
            diskSize = std::max(diskSize, position);
        }
        return done;
    }

    // Fills `into` from offset `at` without moving the position; a count below the one asked for
    // means the end of the file.
    std::size_t readFromFile(std::uint8_t* into, std::size_t count, std::int64_t at) {
        std::size_t done = 0;
        while (done < count) {
            const CallResult r = files.read(handle, into + done, count - done, at + static_cast<std::int64_t>(done));
            if (r.error != 0) failFileOperation("read", shownPath, reasonOf(r.error));
            if (r.value == 0) break;
            done += static_cast<std::size_t>(r.value);
        }
        return done;
    }

    std::size_t readCreated(std::uint8_t* into, std::size_t count) {
        const std::int64_t end = position + static_cast<std::int64_t>(count);
        // A read wholly inside the window is a copy. Otherwise the flush test also looks at
        // diskSize, because a window may start past the end of the disk's data: with diskSize 600
        // and windowStart 1000, a read of [500, 700) needs the flush that extends the file over
        // the gap.
        if (!windowEmpty()) {
            if (position >= windowStart && end <= windowEnd()) {
                std::memcpy(into, window.data() + (position - windowStart), count);
                position = end;
                return count;
            }
            // Bytes the disk does not hold yet are written before they are read.
            if (end > std::min(windowStart, diskSize)) flush();
        }
        const std::size_t n = readFromFile(into, count, position);
        position += static_cast<std::int64_t>(n);
        return n;
    }

    std::size_t readOpened(std::uint8_t* into, std::size_t count) {
        std::size_t done = 0;
        // Requests as large as the buffer skip it and are read directly below. With a capacity of
        // 4096 filled from 0, 10 bytes at 4090 take 6 from the buffer, refill it at 4096 and take
        // the other 4.
        while (done < count && readAheadCapacity > 0 && count - done < readAheadCapacity) {
            const std::int64_t offset = position - readAheadStart;
            // The buffer is checked against the position on each pass, so seek need not discard
            // it.
            if (offset < 0 || offset >= static_cast<std::int64_t>(readAheadSize)) {
                readAheadStart = position;
                readAheadSize = readFromFile(readAhead.data(), readAheadCapacity, position);
                if (readAheadSize == 0) return done;
                continue;
            }
            const std::size_t n = std::min(count - done, readAheadSize - static_cast<std::size_t>(offset));
            std::memcpy(into + done, readAhead.data() + offset, n);
            done += n;
            position += static_cast<std::int64_t>(n);
        }
        if (done < count) {
            const std::size_t n = readFromFile(into + done, count - done, position);
            done += n;
            position += static_cast<std::int64_t>(n);
        }
        return done;
    }
};

// Defined here, where State is complete, as unique_ptr needs to destroy it. A move leaves the
// State at its address, so the pointer held by outputs() stays valid.
ByteFile::ByteFile() = default;
ByteFile::~ByteFile() = default;
ByteFile::ByteFile(ByteFile&& other) noexcept = default;
ByteFile& ByteFile::operator=(ByteFile&& other) noexcept = default;
ByteFile::ByteFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

ByteFile ByteFile::openForReading(FileSystem& files, const std::string& hostPath, const std::string& shownPath) {
    // A file being written may be read as input too; it is read as written so far.
    files.outputs().flushAll();
    const CallResult r = files.openForReading(hostPath);
    if (r.error != 0) failFileOperation("open", shownPath, reasonOf(r.error));
    return ByteFile(std::make_unique<State>(files, static_cast<FileHandle>(r.value), shownPath, false));
}

ByteFile ByteFile::create(FileSystem& files, const std::string& hostPath, const std::string& shownPath) {
    const CallResult r = files.create(hostPath);
    if (r.error != 0) failFileOperation("create", shownPath, reasonOf(r.error));
    auto state = std::make_unique<State>(files, static_cast<FileHandle>(r.value), shownPath, true);
    state->sizeLimit = files.fileSizeLimit();
    state->gathering = true;
    files.outputs().add(state.get());
    return ByteFile(std::move(state));
}

bool ByteFile::isOpen() const { return state_ && state_->open; }

const std::string& ByteFile::shownPath() const {
    // The return is a reference, so a ByteFile without a State needs a string that outlives the
    // call.
    static const std::string none;
    return state_ ? state_->shownPath : none;
}

// Needs a ByteFile with a State. The size is capped at the file system's buffer size; 0 turns
// reading ahead off. Clearing readAheadSize makes the next small read refill the buffer.
void ByteFile::enableReadAhead(std::size_t bytes) {
    State& s = *state_;
    s.files.buffers().giveBack(std::move(s.readAhead));
    s.readAheadCapacity = std::min(bytes, s.files.bufferBytes());
    s.readAhead = s.files.buffers().take(s.readAheadCapacity);
    s.readAheadSize = 0;
}

// Returns fewer than `count` only when the disk is full; other errors end in failFileOperation.
std::size_t ByteFile::write(const void* data, std::size_t count) {
    State& s = *state_;
    if (count == 0) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (s.output && s.gather(bytes, count)) {
        s.position += static_cast<std::int64_t>(count);
        return count;
    }
    return s.writeThrough(bytes, count);
}

std::size_t ByteFile::read(void* data, std::size_t count) {
    State& s = *state_;
    auto* bytes = static_cast<std::uint8_t*>(data);
    return s.output ? s.readCreated(bytes, count) : s.readOpened(bytes, count);
}

void ByteFile::writeAll(const void* data, std::size_t count) {
    if (write(data, count) < count) failFileOperation("write", shownPath(), reasonOf(state_->lastShortWriteError));
}

void ByteFile::readAll(void* data, std::size_t count) {
    if (read(data, count) < count) failFileOperation("read", shownPath(), "unexpected end of file");
}

// A position past the end is accepted. The window is not touched; the next gather or read decides
// whether it must be flushed.
void ByteFile::seek(std::int64_t position) {
    if (position < 0) failFileOperation("seek", shownPath(), reasonOf(EINVAL));
    state_->position = position;
}

std::int64_t ByteFile::position() const { return state_ ? state_->position : 0; }

// A created file answers from its own figures, as the operating system does not know the gathered
// bytes yet; an opened file is asked about afresh at each call.
std::int64_t ByteFile::size() const {
    State& s = *state_;
    if (s.output) return s.logicalSize();
    const CallResult r = s.files.size(s.handle);
    if (r.error != 0) failFileOperation("stat", s.shownPath, reasonOf(r.error));
    return r.value;
}

void ByteFile::flush() {
    if (isOpen() && state_->output) state_->flush();
}

void ByteFile::sync() {
    if (!isOpen()) return;
    // Gathered bytes must reach the operating system first, or the sync would miss them.
    flush();
    if (const int error = state_->files.sync(state_->handle); error != 0)
        failFileOperation("sync", state_->shownPath, reasonOf(error));
}

// Unlike the destructor, this reports a failed flush or close. A second call does nothing.
void ByteFile::close() {
    if (!isOpen()) return;
    State& s = *state_;
    if (s.output) {
        s.files.outputs().remove(&s);
        try {
            s.flush();
        } catch (const Stop&) {
            // The handle and buffers are still released before the flush's failure is passed on.
            s.closeQuietly();
            throw;
        }
        s.releaseUnusedRoom();
    }
    // Cleared before the handle is closed, so that the destructor does not close it again if this
    // close fails.
    s.open = false;
    s.giveBackBuffers();
    if (const int error = s.files.close(s.handle); error != 0) failFileOperation("close", s.shownPath, reasonOf(error));
}

// The size is taken once: a file that shrinks before the read fails with "unexpected end of file",
// and an empty file gives an empty vector. Without read-ahead, the bytes go straight into the
// result.
std::vector<std::uint8_t> readWholeFile(FileSystem& files, const std::string& hostPath, const std::string& shownPath) {
    ByteFile file = ByteFile::openForReading(files, hostPath, shownPath);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
    file.readAll(bytes.data(), bytes.size());
    file.close();
    return bytes;
}

}  // namespace fenwaro
