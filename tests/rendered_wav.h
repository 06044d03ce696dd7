#pragma once

// A render of fenwaro-play read back with libsndfile, so that what is
// measured does not pass through the player's own WAV code.

#include <sndfile.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "signal_measure.h"

namespace testing_support {

// The left channel of the stereo WAV file at `path`.
inline std::vector<float> leftChannelOfWav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) throw std::runtime_error("libsndfile cannot read " + path);
    std::vector<float> frames(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    return channelOf(frames, 0);
}

}  // namespace testing_support
