/*
 * Turns a rendered stereo note into a small mono WAV held in memory, and turns bytes into text.
 * previewWav passes its input through downmix, hands the 16-bit result to a SoundWriter and closes
 * that before taking the bytes. Without libsndfile it returns nothing, while base64 works in
 * either build.
 */
#include "report/preview_audio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#if defined(FENWARO_HAVE_SNDFILE)
#include "host/stop.h"
#include "soundfile/sound_file.h"
#endif

namespace fenwaro {

namespace {

#if defined(FENWARO_HAVE_SNDFILE)
// 44,100 Hz stereo to 22,050 Hz mono: the channels averaged, then every
// second frame of a short half-band low-pass, so that what lies above the
// new Nyquist frequency does not fold back.
std::vector<std::int16_t> downmix(const std::vector<float>& stereo) {
    // The taps sum to 1, so a steady level keeps its loudness.
    static constexpr std::array<float, 7> taps{-1.0f / 32, 0.0f, 9.0f / 32, 16.0f / 32, 9.0f / 32, 0.0f, -1.0f / 32};
    const std::size_t frames = stereo.size() / 2;
    // Frames outside the note count as silence, since the filter reaches three frames past either
    // end.
    auto mono = [&](std::ptrdiff_t i) {
        if (i < 0 || static_cast<std::size_t>(i) >= frames) return 0.0f;
        const auto at = static_cast<std::size_t>(i) * 2;
        return (stereo[at] + stereo[at + 1]) / 2;
    };
    std::vector<std::int16_t> out;
    out.reserve(frames / 2 + 1);
    for (std::size_t i = 0; i < frames; i += 2) {
        float v = 0;
        // Subtracting 3 centres the filter on frame i; the cast to signed comes first so that
        // frame 0 reaches -3 without wrapping.
        for (std::size_t t = 0; t < taps.size(); ++t) v += taps[t] * mono(static_cast<std::ptrdiff_t>(i + t) - 3);
        // The tap magnitudes sum to 36/32, so full-scale input can peak at 1.125, beyond 16 bits.
        v = std::clamp(v, -1.0f, 1.0f);
        out.push_back(static_cast<std::int16_t>(std::lrint(v * 32767.0f)));
    }
    return out;
}
#endif

}  // namespace

bool previewsAvailable() {
#if defined(FENWARO_HAVE_SNDFILE)
    return true;
#else
    return false;
#endif
}

std::optional<std::string> previewWav(const std::vector<float>& stereo) {
#if defined(FENWARO_HAVE_SNDFILE)
    const std::vector<std::int16_t> mono = downmix(stereo);
    try {
        SoundWriter wav = SoundWriter::inMemory({22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16}, "the preview");
        wav.writeFrames(mono.data(), mono.size());
        wav.close();
        return wav.takeBytes();
    } catch (const Stop&) {
        // A note without its preview: the report goes on.
        return std::nullopt;
    }
#else
    (void)stereo;
    return std::nullopt;
#endif
}

std::string base64(const std::string& bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k)
            v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n input bytes give n + 1 digits, then padding: the single byte 0x4D makes v 0x4D0000 and
        // yields "TQ==".
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

}  // namespace fenwaro
