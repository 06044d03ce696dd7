#pragma once

#include <cfloat>
#include <climits>

namespace fenwaro {

// Which form gives this build the bank's computed fields, fixed when it is
// compiled. The extended reals give them where their every figure has been
// found equal to the table made on x86-64 (the reference figures test
// lists any entry that differs): x86-64 with glibc or MinGW-w64, and 64-bit
// ARM with glibc and its 128-bit long double. Any other target, and a build
// configured with FENWARO_FIGURES=table, takes the portable form.
#if defined(FENWARO_FIGURES_FROM_TABLE)
inline constexpr bool figuresFromTable = FENWARO_FIGURES_FROM_TABLE != 0;
#elif defined(__x86_64__) && LDBL_MANT_DIG == 64 && (defined(__GLIBC__) || defined(__MINGW64__))
inline constexpr bool figuresFromTable = false;
#elif defined(__aarch64__) && LDBL_MANT_DIG == 113 && defined(__GLIBC__)
inline constexpr bool figuresFromTable = false;
#else
inline constexpr bool figuresFromTable = true;
#endif

}  // namespace fenwaro
