#pragma once

// Sound files read and written with libsndfile over one layer of file calls
// of their own: bytes in memory, or a byte file of the file-system seam, so
// that every call a sound file takes goes where the program's other files go.
// libsndfile's formats and commands are its own (sndfile.h comes with this
// header); opening and closing are here.
//
// A file call that fails inside libsndfile is kept and raised as soon as the
// libsndfile call returns, since an exception must not pass through it: a
// failed operation on a seam file is its Stop (operation, path and the
// system's reason), as anywhere else.

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/file_system.h"

namespace fenwaro {

// Where libsndfile's file calls go: memory or a seam file.
class SoundBytes;

struct SoundCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundHandle = std::unique_ptr<SNDFILE, SoundCloser>;

// What a sound file is written as.
struct SoundFormat {
    int frameRate = 0;
    int channels = 0;
    int format = 0;  // an SF_FORMAT_ major format with its subtype
};

class SoundReader {
public:
    // Nothing when libsndfile does not read the bytes, which are not copied:
    // they must outlast the reader.
    [[nodiscard]] static std::optional<SoundReader> fromMemory(std::span<const std::uint8_t> bytes);
    // The file at hostPath, read as libsndfile asks for it; shownPath names
    // it in a failed file operation. Nothing when libsndfile does not read it.
    [[nodiscard]] static std::optional<SoundReader> open(FileSystem& files, const std::string& hostPath,
                                                         const std::string& shownPath);

    SoundReader(SoundReader&& other) noexcept;
    SoundReader& operator=(SoundReader&& other) noexcept;
    ~SoundReader();

    // Frames, channels, rate and format, as libsndfile found them.
    [[nodiscard]] const SF_INFO& info() const { return info_; }
    // Up to `frames` frames into `into`, interleaved, at 1.0 full scale; fewer at the end.
    [[nodiscard]] std::size_t readFrames(double* into, std::size_t frames);
    // libsndfile's sf_command on this file.
    int command(int request, void* data, int size);

private:
    SoundReader(std::unique_ptr<SoundBytes> bytes, SoundHandle file, const SF_INFO& info);
    [[nodiscard]] static std::optional<SoundReader> opened(std::unique_ptr<SoundBytes> bytes);

    // In this order, so that libsndfile lets go of the file before the bytes go.
    std::unique_ptr<SoundBytes> bytes_;
    SoundHandle file_;
    SF_INFO info_{};
};

// A sound file being written. Every failure is a failed file operation
// (exitFileOperationFailed) naming the file; a file on the seam that was not
// closed whole is removed, so no sound file is left that only looks finished.
class SoundWriter {
public:
    // Into memory, for takeBytes() once closed; shownName names it in messages.
    [[nodiscard]] static SoundWriter inMemory(const SoundFormat& format, const std::string& shownName);
    // Creates the file at hostPath, replacing one that is there.
    [[nodiscard]] static SoundWriter create(FileSystem& files, const std::string& hostPath,
                                            const std::string& shownPath, const SoundFormat& format);

    SoundWriter(SoundWriter&& other) noexcept;
    SoundWriter& operator=(SoundWriter&& other) noexcept;
    ~SoundWriter();

    // libsndfile's sf_command on this file.
    int command(int request, void* data, int size);
    // Interleaved frames; fewer written is a failed write.
    void writeFrames(const short* samples, std::size_t frames);
    void writeFrames(const float* samples, std::size_t frames);
    // Completes the header, then the file.
    void close();
    // What was written into memory, once closed.
    [[nodiscard]] std::string takeBytes();

private:
    SoundWriter(std::unique_ptr<SoundBytes> bytes, std::string shownName, const SoundFormat& format);
    void checkWritten(sf_count_t written, std::size_t frames);

    std::string shownName_;
    // In this order, so that libsndfile lets go of the file before the bytes go.
    std::unique_ptr<SoundBytes> bytes_;
    SoundHandle file_;
};

}  // namespace fenwaro
