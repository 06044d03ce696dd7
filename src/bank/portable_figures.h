#pragma once

#include <cstdint>

namespace fenwaro {

// The bank's computed fields without extended reals: the same bits on any
// target as extendedFigures give on x86-64. The pitch ratio, which needs the
// x86-64 maths library's exp and log, comes from the table made there; the
// other fields are exact integer work, and the rates a software form of the
// few 64-bit-significand operations they take.

[[nodiscard]] std::int32_t portablePitchRatio(std::int8_t relativeNote, std::int8_t finetune);
[[nodiscard]] std::uint8_t portableFadeoutLevel(std::uint16_t volumeFadeout);
[[nodiscard]] std::uint16_t portableEnvelopeLevel(std::uint16_t volume);
[[nodiscard]] std::uint16_t portablePackedRate(std::uint16_t from, std::uint16_t to, std::uint16_t ticks);

// The table made on x86-64, entry by entry.
namespace reference {

[[nodiscard]] std::int32_t pitchRatio(std::int8_t relativeNote, std::int8_t finetune);
[[nodiscard]] std::uint8_t fadeoutLevel(std::uint16_t volumeFadeout);
[[nodiscard]] std::uint16_t envelopeLevel(std::uint16_t volume);  // volume 0..16448
// The rate of a span whose volumes differ by `change` (0..64) over 1..148 ticks.
inline constexpr int rateTableChanges = 65;
inline constexpr int rateTableTicks = 148;
[[nodiscard]] std::uint16_t packedRate(std::uint16_t change, std::uint16_t ticks);

struct RateSample {
    std::uint16_t from;
    std::uint16_t to;
    std::uint16_t ticks;
    std::uint16_t rate;
};
// A fixed pseudo-random sample of volumes up to 16448 and spans of any length.
[[nodiscard]] const RateSample* rateSampleBegin();
[[nodiscard]] const RateSample* rateSampleEnd();

}  // namespace reference

}  // namespace fenwaro
