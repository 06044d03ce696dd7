#pragma once

#include <cstdint>

namespace fenwaro {

// Arithmetic of the bank's computed fields: extended precision throughout,
// with some intermediate values kept in a 6-byte real of 40 significant bits.

// v rounded to 40 significant bits, a half away from zero.
[[nodiscard]] long double roundTo40Bits(long double v);

// Nearest integer, a half to the even neighbour.
[[nodiscard]] long double roundHalfEven(long double v);

// 2 to the power x, as e^(x * ln 2).
[[nodiscard]] long double powerOfTwo(long double x);

}  // namespace fenwaro
