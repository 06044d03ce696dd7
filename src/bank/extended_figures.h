#pragma once

#include <cstdint>

namespace fenwaro {

// The bank's computed fields worked out in this compiler's extended reals.
// On x86-64 these are the figures every bank is made of; elsewhere they are
// kept to be compared with the table made there (see bank_figures.h).

[[nodiscard]] std::int32_t extendedPitchRatio(std::int8_t relativeNote, std::int8_t finetune);
[[nodiscard]] std::uint8_t extendedFadeoutLevel(std::uint16_t volumeFadeout);
[[nodiscard]] std::uint16_t extendedEnvelopeLevel(std::uint16_t volume);
// The packed rate of an envelope span from volume `from` to volume `to` over `ticks` 1/50 s ticks.
[[nodiscard]] std::uint16_t extendedPackedRate(std::uint16_t from, std::uint16_t to, std::uint16_t ticks);

}  // namespace fenwaro
