#include "play/wav_writer.h"

#include <algorithm>
#include <cmath>

#include "host/paths.h"
#include "playback/synth.h"

namespace fenwaro {

namespace {

SoundWriter createdWav(FileSystem& files, const std::string& shownPath, bool floatOutput) {
    const SoundFormat format{outputFrameRate, 2, SF_FORMAT_WAV | (floatOutput ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16)};
    return SoundWriter::create(files, outputPathOf(files, hostPathOf(shownPath), shownPath), shownPath, format);
}

}  // namespace

WavWriter::WavWriter(FileSystem& files, const std::string& shownPath, bool floatOutput)
    : float_(floatOutput), file_(createdWav(files, shownPath, floatOutput)) {
    // A float file's PEAK chunk carries the time it was written: without it
    // the same render gives the same bytes, whenever and wherever.
    file_.command(SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

void WavWriter::write(const float* samples, std::size_t frames) {
    if (float_) {
        file_.writeFrames(samples, frames);
        return;
    }
    // The render is already within full scale; 1.0 is 32767.
    shorts_.resize(2 * frames);
    for (std::size_t i = 0; i < 2 * frames; ++i)
        shorts_[i] = static_cast<short>(std::clamp(std::lround(samples[i] * outputFullScale), -32768L, 32767L));
    file_.writeFrames(shorts_.data(), frames);
}

void WavWriter::close() { file_.close(); }

}  // namespace fenwaro
