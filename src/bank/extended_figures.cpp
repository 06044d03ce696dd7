#include "bank/extended_figures.h"

#include <cmath>
#include <limits>

#include "bank/extended_math.h"
#include "format/records.h"

namespace fenwaro {

namespace {

long double scaledVolume(std::uint16_t value) { return value / 64.0L * 255.0L; }

}  // namespace

std::int32_t extendedPitchRatio(std::int8_t relativeNote, std::int8_t finetune) {
    const long double x = (relativeNote + 69) / 12.0L + finetune / 1536.0L;
    const long double rate = roundTo40Bits(powerOfTwo(x) * 8363.0L);
    const long double ratio = roundHalfEven(45158400.0L / rate * 880.0L * 16.0L);
    // Notes far below the keyboard would overflow the field; they keep its largest value.
    constexpr auto largest = static_cast<long double>(std::numeric_limits<std::int32_t>::max());
    if (ratio >= largest) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(ratio);
}

std::uint8_t extendedFadeoutLevel(std::uint16_t volumeFadeout) {
    const auto level = static_cast<std::uint8_t>(roundHalfEven(volumeFadeout / 65536.0L * 127.0L));
    // 0 means no fade at all: a fade too slow for the byte gets its slowest
    // fade instead, as a slow envelope span gets the slowest rate.
    if (volumeFadeout > 0 && level == 0) return 1;
    return level;
}

std::uint16_t extendedEnvelopeLevel(std::uint16_t volume) {
    return static_cast<std::uint16_t>(roundHalfEven(scaledVolume(volume)));
}

std::uint16_t extendedPackedRate(std::uint16_t from, std::uint16_t to, std::uint16_t ticks) {
    // A span of no length has no rate; 0 is also what a span gets that no multiplier can express.
    if (ticks == 0) return 0;
    const long double segmentTime = roundTo40Bits(ticks / 50.0L);
    const long double levelChange = roundTo40Bits(std::fabs(scaledVolume(to) - scaledVolume(from)));
    static constexpr long double multipliers[4] = {1.0L, 8.0L, 64.0L, 512.0L};
    long double slowest = 0;
    for (int k = 3; k >= 0; --k) {
        const long double candidate = roundTo40Bits(levelChange / (segmentTime * 44100.0L) * multipliers[k]);
        if (k == 3) slowest = candidate;
        if (candidate >= 1.0L && candidate <= 63.0L) {
            const auto step = static_cast<std::uint16_t>(roundHalfEven(candidate));
            return packedRateOf(k, step);
        }
    }
    // A fade slower than the slowest rate still fades, at that rate, rather
    // than jump; only a span too steep for any rate is left to jump.
    if (levelChange > 0 && slowest < 1.0L) return slowestRate;
    return 0;
}

}  // namespace fenwaro
