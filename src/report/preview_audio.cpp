#include "report/preview_audio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(FENWARO_HAVE_SNDFILE)
#include <sndfile.h>
#endif

namespace fenwaro {

namespace {

#if defined(FENWARO_HAVE_SNDFILE)
// 44,100 Hz stereo to 22,050 Hz mono: the channels averaged, then every
// second frame of a short half-band low-pass, so that what lies above the
// new Nyquist frequency does not fold back.
std::vector<std::int16_t> downmix(const std::vector<float>& stereo) {
    static constexpr std::array<float, 7> taps{-1.0f / 32, 0.0f, 9.0f / 32, 16.0f / 32, 9.0f / 32, 0.0f, -1.0f / 32};
    const std::size_t frames = stereo.size() / 2;
    auto mono = [&](std::ptrdiff_t i) {
        if (i < 0 || static_cast<std::size_t>(i) >= frames) return 0.0f;
        const auto at = static_cast<std::size_t>(i) * 2;
        return (stereo[at] + stereo[at + 1]) / 2;
    };
    std::vector<std::int16_t> out;
    out.reserve(frames / 2 + 1);
    for (std::size_t i = 0; i < frames; i += 2) {
        float v = 0;
        for (std::size_t t = 0; t < taps.size(); ++t) v += taps[t] * mono(static_cast<std::ptrdiff_t>(i + t) - 3);
        v = std::clamp(v, -1.0f, 1.0f);
        out.push_back(static_cast<std::int16_t>(std::lrint(v * 32767.0f)));
    }
    return out;
}

// libsndfile's virtual I/O onto a string that grows as it is written.
struct MemoryFile {
    std::string bytes;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? memoryLength(user) : 0;
    if (base + offset < 0) return -1;
    f->position = base + offset;
    return f->position;
}

sf_count_t memoryRead(void* into, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const sf_count_t left = std::max<sf_count_t>(0, memoryLength(user) - f->position);
    const sf_count_t n = std::min(count, left);
    if (n > 0) std::memcpy(into, f->bytes.data() + f->position, static_cast<std::size_t>(n));
    f->position += n;
    return n;
}

sf_count_t memoryWrite(const void* from, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const auto end = static_cast<std::size_t>(f->position + count);
    if (end > f->bytes.size()) f->bytes.resize(end);
    std::memcpy(f->bytes.data() + f->position, from, static_cast<std::size_t>(count));
    f->position += count;
    return count;
}

sf_count_t memoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }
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
    MemoryFile file;
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (sound == nullptr) return std::nullopt;
    const sf_count_t written = sf_write_short(sound, mono.data(), static_cast<sf_count_t>(mono.size()));
    const bool closed = sf_close(sound) == 0;
    if (written != static_cast<sf_count_t>(mono.size()) || !closed) return std::nullopt;
    return std::move(file.bytes);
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
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

}  // namespace fenwaro
