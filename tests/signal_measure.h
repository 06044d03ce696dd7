#pragma once

// Measurements on rendered sound, independent of the renderer: frequency
// from zero crossings, amplitude at one frequency, onsets, and the sine
// samples the fixtures are built from.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

inline constexpr double pi = 3.14159265358979323846;
inline constexpr double frameRate = 44100.0;

// One channel of interleaved stereo frames.
inline std::vector<float> channelOf(const std::vector<float>& stereo, int channel) {
    std::vector<float> out;
    out.reserve(stereo.size() / 2);
    for (std::size_t i = static_cast<std::size_t>(channel); i < stereo.size(); i += 2) out.push_back(stereo[i]);
    return out;
}

// Hz from the rising zero crossings in [from, to), each placed by linear
// interpolation between the frames around it.
inline double zeroCrossingFrequency(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to && i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) / (last - first) * frameRate;
}

inline double centsBetween(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

// The amplitude of the component at hz in [from, to): a Goertzel filter over
// a Hann window, scaled so that a sine of amplitude A reads A.
inline double amplitudeAt(const std::vector<float>& x, std::size_t from, std::size_t to, double hz) {
    const double w = 2 * pi * hz / frameRate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0, windowSum = 0;
    const auto n = static_cast<double>(to - from);
    for (std::size_t i = from; i < to; ++i) {
        const double h = 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i - from) / n);
        windowSum += h;
        const double s0 = h * x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos(w);
    const double im = s2 * std::sin(w);
    return 2 * std::sqrt(re * re + im * im) / windowSum;
}

// The frequency near `hz` (within `cents` either side) where the spectrum of
// [from, to) under a Hann window peaks, and the amplitude there: the
// Goertzel filter above swept in quarter bins, then the peak closed in on by
// fitting parabolas to its log amplitude with ever finer steps. For a sine
// apart from other components by a few bins it reads its frequency to well
// under a hundredth of a bin.
struct SpectralPeak {
    double hz = 0;
    double amplitude = 0;
};

inline SpectralPeak spectralPeakNear(const std::vector<float>& x, std::size_t from, std::size_t to, double hz,
                                     double cents) {
    const double bin = frameRate / static_cast<double>(to - from);
    const double low = hz * std::exp2(-cents / 1200);
    const double high = hz * std::exp2(cents / 1200);
    SpectralPeak best;
    for (double f = low; f <= high; f += bin / 4) {
        const double a = amplitudeAt(x, from, to, f);
        if (a > best.amplitude) best = {f, a};
    }
    if (best.amplitude <= 0) return best;
    for (double step = bin / 4; step > bin * 1e-4; step /= 4) {
        const double below = std::log(amplitudeAt(x, from, to, best.hz - step) + 1e-30);
        const double here = std::log(best.amplitude);
        const double above = std::log(amplitudeAt(x, from, to, best.hz + step) + 1e-30);
        const double curve = below - 2 * here + above;
        const double shift = curve < 0 ? std::clamp(0.5 * (below - above) / curve, -1.0, 1.0) : 0.0;
        const double f = best.hz + shift * step;
        const double a = amplitudeAt(x, from, to, f);
        if (a > best.amplitude) best = {f, a};
    }
    return best;
}

// The root mean square of [from, to), in dB below full scale.
inline double rmsDb(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
    return 10 * std::log10(sum / static_cast<double>(to - from) + 1e-30);
}

// The frames at which the signal rises above threshold after at least
// `quiet` frames at or below it.
inline std::vector<std::size_t> onsets(const std::vector<float>& x, float threshold, std::size_t quiet) {
    std::vector<std::size_t> out;
    std::size_t still = quiet;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) > threshold) {
            if (still >= quiet) out.push_back(i);
            still = 0;
        } else {
            ++still;
        }
    }
    return out;
}

// Samples of a sine (phase in radians at sample 0), as 16-bit values.
inline std::vector<std::int16_t> sine16(std::size_t count, double period, double amplitude, double phase = 0) {
    std::vector<std::int16_t> v;
    for (std::size_t i = 0; i < count; ++i)
        v.push_back(static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * pi * static_cast<double>(i) / period + phase))));
    return v;
}

inline std::vector<std::int8_t> sine8(std::size_t count, double period, double amplitude, double phase = 0) {
    std::vector<std::int8_t> v;
    for (std::size_t i = 0; i < count; ++i)
        v.push_back(static_cast<std::int8_t>(std::lround(amplitude * std::sin(2 * pi * static_cast<double>(i) / period + phase))));
    return v;
}

}  // namespace testing_support
