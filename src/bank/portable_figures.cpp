#include "bank/portable_figures.h"

#include <cstddef>
#include <iterator>

#include "format/records.h"
// The table is data, made by tools/make_reference_figures: it lies in data/.
#include "reference_figures.h"

namespace fenwaro {

namespace {

__extension__ typedef unsigned __int128 Wide;

// A positive real of 64 significant bits, significand * 2^exponent, with the
// significand's top bit set: the x87 extended format, rounded as it rounds.
struct Extended {
    std::uint64_t significand;
    int exponent;
};

int bitLength(Wide v) {
    int n = 0;
    while (v != 0) {
        v >>= 1;
        ++n;
    }
    return n;
}

// v * 2^exponent rounded to 64 bits, a half to the even neighbour.
Extended rounded(Wide v, int exponent) {
    const int excess = bitLength(v) - 64;
    if (excess <= 0) return {static_cast<std::uint64_t>(v << -excess), exponent + excess};
    const Wide dropped = v & ((Wide{1} << excess) - 1);
    const Wide half = Wide{1} << (excess - 1);
    Wide kept = v >> excess;
    if (dropped > half || (dropped == half && (kept & 1) != 0)) ++kept;
    if ((kept >> 64) != 0) return {std::uint64_t{1} << 63, exponent + excess + 1};
    return {static_cast<std::uint64_t>(kept), exponent + excess};
}

Extended fromInteger(std::uint64_t v) { return rounded(v, 0); }

Extended quotient(Extended a, Extended b) {
    const Wide dividend = Wide{a.significand} << 64;
    Wide q = dividend / b.significand;
    const Wide r = dividend % b.significand;
    // q has 64 or 65 bits; two more bits and the remainder's sticky bit decide the rounding.
    const int exponent = a.exponent - b.exponent - 64;
    Wide scaled = q << 2;
    const Wide twice = r * 2;
    if (twice > b.significand) scaled |= 3;
    else if (twice == b.significand) scaled |= 2;
    else if (r != 0) scaled |= 1;
    return rounded(scaled, exponent - 2);
}

Extended product(Extended a, std::uint64_t factor) { return rounded(Wide{a.significand} * factor, a.exponent); }

Extended timesPowerOfTwo(Extended a, int power) { return {a.significand, a.exponent + power}; }

// 40 significant bits, a half away from zero.
Extended roundTo40Bits(Extended a) {
    std::uint64_t kept = a.significand >> 24;
    if (((a.significand >> 23) & 1) != 0) ++kept;
    if ((kept >> 40) != 0) return {std::uint64_t{1} << 63, a.exponent + 1};
    return {kept << 24, a.exponent};
}

bool lessThan(Extended a, Extended b) {
    return a.exponent != b.exponent ? a.exponent < b.exponent : a.significand < b.significand;
}

// The nearest integer, a half to the even neighbour, of a value below 2^63.
std::uint64_t roundHalfEven(Extended a) {
    if (a.exponent >= 0) return a.significand << a.exponent;
    if (a.exponent < -64) return 0;
    const int shift = -a.exponent;
    const Wide value = a.significand;
    const Wide whole = value >> shift;
    const Wide fraction = value & ((Wide{1} << shift) - 1);
    const Wide half = Wide{1} << (shift - 1);
    std::uint64_t result = static_cast<std::uint64_t>(whole);
    if (fraction > half || (fraction == half && (whole & 1) != 0)) ++result;
    return result;
}

// Rounds v / 2^shift to the nearest integer, a half to the even neighbour.
std::uint32_t roundedShift(std::uint32_t v, int shift) {
    const std::uint32_t whole = v >> shift;
    const std::uint32_t fraction = v & ((1u << shift) - 1);
    const std::uint32_t half = 1u << (shift - 1);
    return fraction > half || (fraction == half && (whole & 1) != 0) ? whole + 1 : whole;
}

}  // namespace

std::int32_t portablePitchRatio(std::int8_t relativeNote, std::int8_t finetune) {
    return reference::pitchRatio(relativeNote, finetune);
}

std::uint8_t portableFadeoutLevel(std::uint16_t volumeFadeout) {
    const auto level = static_cast<std::uint8_t>(roundedShift(std::uint32_t{volumeFadeout} * 127, 16));
    // Any fade at all keeps at least the slowest one, as in the extended form.
    if (volumeFadeout > 0 && level == 0) return 1;
    return level;
}

std::uint16_t portableEnvelopeLevel(std::uint16_t volume) {
    return static_cast<std::uint16_t>(roundedShift(std::uint32_t{volume} * 255, 6));
}

std::uint16_t portablePackedRate(std::uint16_t from, std::uint16_t to, std::uint16_t ticks) {
    const std::uint64_t change = from > to ? from - to : to - from;
    if (ticks == 0 || change == 0) return 0;
    // The same steps as the extended form: time and change in 40 bits, the
    // quotient in 64, each candidate in 40.
    const Extended segmentTime = roundTo40Bits(quotient(fromInteger(ticks), fromInteger(50)));
    const Extended levelChange = roundTo40Bits(timesPowerOfTwo(fromInteger(change * 255), -6));
    const Extended perFrame = quotient(levelChange, product(segmentTime, 44100));
    const Extended one = fromInteger(1);
    const Extended sixtyThree = fromInteger(63);
    bool slowerThanSlowest = false;
    for (int k = 3; k >= 0; --k) {
        const Extended candidate = roundTo40Bits(timesPowerOfTwo(perFrame, 3 * k));
        if (k == 3) slowerThanSlowest = lessThan(candidate, one);
        if (!lessThan(candidate, one) && !lessThan(sixtyThree, candidate)) {
            const auto step = static_cast<std::uint16_t>(roundHalfEven(candidate));
            return packedRateOf(k, step);
        }
    }
    return slowerThanSlowest ? slowestRate : 0;
}

namespace reference {

std::int32_t pitchRatio(std::int8_t relativeNote, std::int8_t finetune) {
    // Each row holds its first value, its first difference, then second differences.
    const std::size_t row = static_cast<std::size_t>(relativeNote + 128) * 256;
    const auto column = static_cast<std::size_t>(finetune + 128);
    std::int64_t value = referencePitchRatioRows[row];
    if (column == 0) return static_cast<std::int32_t>(value);
    std::int64_t difference = referencePitchRatioRows[row + 1];
    value += difference;
    for (std::size_t i = 2; i <= column; ++i) {
        difference += referencePitchRatioRows[row + i];
        value += difference;
    }
    return static_cast<std::int32_t>(value);
}

std::uint8_t fadeoutLevel(std::uint16_t volumeFadeout) {
    std::uint8_t level = 0;
    while (level + 1u < std::size(referenceFadeoutLevelStarts) && referenceFadeoutLevelStarts[level + 1] <= volumeFadeout)
        ++level;
    return level;
}

std::uint16_t envelopeLevel(std::uint16_t volume) {
    std::uint16_t level = 0;
    for (std::size_t v = 1; v <= volume; ++v) level = static_cast<std::uint16_t>(level + (referenceEnvelopeLevelSteps[v] - '0'));
    return level;
}

std::uint16_t packedRate(std::uint16_t change, std::uint16_t ticks) {
    const std::size_t at = (static_cast<std::size_t>(change) * rateTableTicks + (ticks - 1u)) * 2;
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    return static_cast<std::uint16_t>(digit(referenceRates[at]) * 16 + digit(referenceRates[at + 1]));
}

const RateSample* rateSampleBegin() { return std::begin(referenceRateSample); }
const RateSample* rateSampleEnd() { return std::end(referenceRateSample); }

}  // namespace reference

}  // namespace fenwaro
