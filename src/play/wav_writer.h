#pragma once

// fenwaro-play's output: the render as a WAV file, 44,100 Hz stereo, 16-bit
// or 32-bit float, written through the file-system seam.

#include <cstddef>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "soundfile/sound_file.h"

namespace fenwaro {

// Writes the render piece by piece. A failure is a failed file operation
// naming the file, and a file that could not be written whole is removed.
class WavWriter {
public:
    // shownPath as the command line gives it (a DOS path).
    WavWriter(FileSystem& files, const std::string& shownPath, bool floatOutput);

    // Interleaved stereo frames, already within full scale (1.0).
    void write(const float* samples, std::size_t frames);
    // Completes the header, then the file: only a file closed whole stays.
    void close();

private:
    bool float_;
    SoundWriter file_;
    std::vector<short> shorts_;
};

}  // namespace fenwaro
