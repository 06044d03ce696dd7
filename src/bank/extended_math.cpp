#include "bank/extended_math.h"

#include <cfenv>
#include <cmath>

namespace fenwaro {

long double roundTo40Bits(long double v) {
    if (v == 0.0L || !std::isfinite(v)) return v;
    int exponent = 0;
    const long double mantissa = std::frexp(v, &exponent);  // 0.5 <= |mantissa| < 1
    // 2^40 * mantissa is exact in the 64-bit significand; round() goes half away from zero.
    return std::ldexp(std::round(std::ldexp(mantissa, 40)), exponent - 40);
}

long double roundHalfEven(long double v) {
    // nearbyint follows the current rounding mode, which this program never changes from nearest-even.
    return std::nearbyint(v);
}

long double powerOfTwo(long double x) { return std::exp(x * std::log(2.0L)); }

}  // namespace fenwaro
