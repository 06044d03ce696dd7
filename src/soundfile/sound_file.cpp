#include "soundfile/sound_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "host/byte_file.h"
#include "host/stop.h"

namespace fenwaro {

// The file calls libsndfile makes, on bytes that behave as a file does: a
// position past the end reads nothing and a write there fills the gap.
class SoundBytes {
public:
    SoundBytes() = default;
    SoundBytes(const SoundBytes&) = delete;
    SoundBytes& operator=(const SoundBytes&) = delete;
    virtual ~SoundBytes() = default;

    [[nodiscard]] virtual std::int64_t length() = 0;
    [[nodiscard]] virtual std::int64_t tell() = 0;
    // Any position from 0 on; returns it.
    [[nodiscard]] virtual std::int64_t seekTo(std::int64_t position) = 0;
    [[nodiscard]] virtual std::size_t read(void* into, std::size_t count) = 0;
    // Every byte, or fewer where the bytes cannot be written.
    [[nodiscard]] virtual std::size_t write(const void* from, std::size_t count) = 0;
    // After libsndfile has let go: the bytes are whole.
    virtual void finish() {}
    [[nodiscard]] virtual std::string take() { return {}; }

    // A call that throws fails inside libsndfile, which sees -1; the first
    // failure stays, and every call after it fails at once, so that closing
    // after a failure touches the bytes no more.
    template <class Call>
    sf_count_t guarded(Call call) noexcept {
        if (failure_) return -1;
        try {
            return static_cast<sf_count_t>(call());
        } catch (...) {
            failure_ = std::current_exception();
            return -1;
        }
    }
    // Raises the failure a call met, once libsndfile has returned.
    void raiseFailure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    std::exception_ptr failure_;
};

namespace {

SoundBytes& bytesOf(void* user) { return *static_cast<SoundBytes*>(user); }

sf_count_t lengthCall(void* user) {
    SoundBytes& b = bytesOf(user);
    return b.guarded([&] { return b.length(); });
}

// A position before the start (or past the largest) is refused as the
// system refuses it: to libsndfile, which takes the file for damaged.
sf_count_t seekCall(sf_count_t offset, int whence, void* user) {
    SoundBytes& b = bytesOf(user);
    return b.guarded([&] {
        const std::int64_t base = whence == SEEK_CUR ? b.tell() : whence == SEEK_END ? b.length() : 0;
        const bool refused = offset > 0 ? base > std::numeric_limits<std::int64_t>::max() - offset : base + offset < 0;
        return refused ? -1 : b.seekTo(base + offset);
    });
}

sf_count_t readCall(void* into, sf_count_t count, void* user) {
    SoundBytes& b = bytesOf(user);
    return std::max<sf_count_t>(0, b.guarded([&] { return b.read(into, static_cast<std::size_t>(count)); }));
}

sf_count_t writeCall(const void* from, sf_count_t count, void* user) {
    SoundBytes& b = bytesOf(user);
    return std::max<sf_count_t>(0, b.guarded([&] { return b.write(from, static_cast<std::size_t>(count)); }));
}

sf_count_t tellCall(void* user) {
    SoundBytes& b = bytesOf(user);
    return b.guarded([&] { return b.tell(); });
}

SNDFILE* openOn(SoundBytes& bytes, int mode, SF_INFO& info) {
    SF_VIRTUAL_IO io{lengthCall, seekCall, readCall, writeCall, tellCall};
    return sf_open_virtual(&io, mode, &info, &bytes);
}

// Bytes in memory: read where they lie, or written into a string that grows.
class MemoryBytes : public SoundBytes {
public:
    std::int64_t length() override { return static_cast<std::int64_t>(contents().size()); }
    std::int64_t tell() override { return position_; }
    std::int64_t seekTo(std::int64_t position) override {
        position_ = position;
        return position_;
    }
    std::size_t read(void* into, std::size_t count) override {
        const std::span<const std::uint8_t> bytes = contents();
        const auto at = static_cast<std::uint64_t>(position_);
        const std::size_t n =
            at >= bytes.size() ? 0 : std::min<std::size_t>(count, bytes.size() - static_cast<std::size_t>(at));
        if (n > 0) std::memcpy(into, bytes.data() + at, n);
        position_ += static_cast<std::int64_t>(n);
        return n;
    }

protected:
    [[nodiscard]] virtual std::span<const std::uint8_t> contents() const = 0;
    std::int64_t position_ = 0;
};

class MemoryView final : public MemoryBytes {
public:
    explicit MemoryView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t write(const void*, std::size_t) override { return 0; }

private:
    std::span<const std::uint8_t> contents() const override { return bytes_; }
    std::span<const std::uint8_t> bytes_;
};

class MemoryFile final : public MemoryBytes {
public:
    std::size_t write(const void* from, std::size_t count) override {
        const std::size_t end = static_cast<std::size_t>(position_) + count;
        if (end > bytes_.size()) bytes_.resize(end);
        std::memcpy(bytes_.data() + position_, from, count);
        position_ += static_cast<std::int64_t>(count);
        return count;
    }
    std::string take() override { return std::move(bytes_); }

private:
    std::span<const std::uint8_t> contents() const override {
        return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
    }
    std::string bytes_;
};

// A byte file of the file-system seam. A file it created is removed at the
// end unless it was finished whole.
class SeamBytes final : public SoundBytes {
public:
    explicit SeamBytes(FileSystem& files) : created_(files) {}

    void openForReading(const std::string& hostPath, const std::string& shownPath) {
        file_ = ByteFile::openForReading(created_.files, hostPath, shownPath);
        // libsndfile reads a few bytes at a time.
        file_.enableReadAhead(readAheadBytes);
    }
    void create(const std::string& hostPath, const std::string& shownPath) {
        file_ = ByteFile::create(created_.files, hostPath, shownPath);
        created_.path = hostPath;
    }

    std::int64_t length() override { return file_.size(); }
    std::int64_t tell() override { return file_.position(); }
    std::int64_t seekTo(std::int64_t position) override {
        file_.seek(position);
        return file_.position();
    }
    std::size_t read(void* into, std::size_t count) override { return file_.read(into, count); }
    // A short write (a full disk) is a failed write naming the file.
    std::size_t write(const void* from, std::size_t count) override {
        file_.writeAll(from, count);
        return count;
    }
    void finish() override {
        file_.close();
        created_.path.clear();
    }

private:
    static constexpr std::size_t readAheadBytes = std::size_t{64} << 10;

    struct Created {
        explicit Created(FileSystem& files) : files(files) {}
        Created(const Created&) = delete;
        Created& operator=(const Created&) = delete;
        ~Created() {
            if (!path.empty()) (void)removeWrittenFile(files, path);
        }
        FileSystem& files;
        std::string path;
    };
    // In this order, so that the file is closed before it is removed.
    Created created_;
    ByteFile file_;
};

[[noreturn]] void writeFailed(const std::string& message) { throw Stop(exitFileOperationFailed, message); }

}  // namespace

SoundReader::SoundReader(std::unique_ptr<SoundBytes> bytes, SoundHandle file, const SF_INFO& info)
    : bytes_(std::move(bytes)), file_(std::move(file)), info_(info) {}
SoundReader::SoundReader(SoundReader&& other) noexcept = default;
SoundReader& SoundReader::operator=(SoundReader&& other) noexcept {
    // This file first, while its bytes are still there.
    file_ = std::move(other.file_);
    bytes_ = std::move(other.bytes_);
    info_ = other.info_;
    return *this;
}
SoundReader::~SoundReader() = default;

std::optional<SoundReader> SoundReader::opened(std::unique_ptr<SoundBytes> bytes) {
    SF_INFO info{};
    SoundHandle file(openOn(*bytes, SFM_READ, info));
    bytes->raiseFailure();
    if (!file) return std::nullopt;
    return SoundReader(std::move(bytes), std::move(file), info);
}

std::optional<SoundReader> SoundReader::fromMemory(std::span<const std::uint8_t> bytes) {
    return opened(std::make_unique<MemoryView>(bytes));
}

std::optional<SoundReader> SoundReader::open(FileSystem& files, const std::string& hostPath,
                                             const std::string& shownPath) {
    auto bytes = std::make_unique<SeamBytes>(files);
    bytes->openForReading(hostPath, shownPath);
    return opened(std::move(bytes));
}

std::size_t SoundReader::readFrames(double* into, std::size_t frames) {
    const sf_count_t got = sf_readf_double(file_.get(), into, static_cast<sf_count_t>(frames));
    bytes_->raiseFailure();
    return static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
}

int SoundReader::command(int request, void* data, int size) {
    const int result = sf_command(file_.get(), request, data, size);
    bytes_->raiseFailure();
    return result;
}

SoundWriter::SoundWriter(std::unique_ptr<SoundBytes> bytes, std::string shownName, const SoundFormat& format)
    : shownName_(std::move(shownName)), bytes_(std::move(bytes)) {
    SF_INFO info{};
    info.samplerate = format.frameRate;
    info.channels = format.channels;
    info.format = format.format;
    file_.reset(openOn(*bytes_, SFM_WRITE, info));
    bytes_->raiseFailure();
    if (!file_) writeFailed("cannot write " + shownName_ + ": " + sf_strerror(nullptr));
}
SoundWriter::SoundWriter(SoundWriter&& other) noexcept = default;
SoundWriter& SoundWriter::operator=(SoundWriter&& other) noexcept {
    // This file first, while its bytes are still there.
    file_ = std::move(other.file_);
    bytes_ = std::move(other.bytes_);
    shownName_ = std::move(other.shownName_);
    return *this;
}
SoundWriter::~SoundWriter() = default;

SoundWriter SoundWriter::inMemory(const SoundFormat& format, const std::string& shownName) {
    return SoundWriter(std::make_unique<MemoryFile>(), shownName, format);
}

SoundWriter SoundWriter::create(FileSystem& files, const std::string& hostPath, const std::string& shownPath,
                                const SoundFormat& format) {
    auto bytes = std::make_unique<SeamBytes>(files);
    bytes->create(hostPath, shownPath);
    return SoundWriter(std::move(bytes), shownPath, format);
}

int SoundWriter::command(int request, void* data, int size) {
    const int result = sf_command(file_.get(), request, data, size);
    bytes_->raiseFailure();
    return result;
}

void SoundWriter::checkWritten(sf_count_t written, std::size_t frames) {
    bytes_->raiseFailure();
    if (written != static_cast<sf_count_t>(frames))
        writeFailed("writing " + shownName_ + " failed: " + sf_strerror(file_.get()));
}

void SoundWriter::writeFrames(const short* samples, std::size_t frames) {
    checkWritten(sf_writef_short(file_.get(), samples, static_cast<sf_count_t>(frames)), frames);
}

void SoundWriter::writeFrames(const float* samples, std::size_t frames) {
    checkWritten(sf_writef_float(file_.get(), samples, static_cast<sf_count_t>(frames)), frames);
}

void SoundWriter::close() {
    const int error = sf_close(file_.release());
    bytes_->raiseFailure();
    if (error != 0) writeFailed("writing " + shownName_ + " failed: " + sf_error_number(error));
    bytes_->finish();
}

std::string SoundWriter::takeBytes() { return bytes_->take(); }

}  // namespace fenwaro
