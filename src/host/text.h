#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace fenwaro {

// Texts hold at most 255 characters.
inline constexpr std::size_t maxTextLength = 255;

// Right-aligns text in a field; a longer text is kept whole.
[[nodiscard]] inline std::string rightAligned(std::string_view text, std::size_t width) {
    std::string out;
    if (text.size() < width) out.assign(width - text.size(), ' ');
    out.append(text);
    return out;
}

// A 16-bit value as four upper-case hexadecimal digits.
[[nodiscard]] inline std::string hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

}  // namespace fenwaro
