#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fenwaro {

// Texts hold at most 255 characters; anything longer keeps its first 255.
inline constexpr std::size_t maxTextLength = 255;

inline std::string clipText(std::string_view text) {
    return std::string(text.substr(0, maxTextLength));
}

// Right-aligns text in a field; a longer text is kept whole.
inline std::string rightAligned(std::string_view text, std::size_t width) {
    std::string out;
    if (text.size() < width) out.assign(width - text.size(), ' ');
    out.append(text);
    return out;
}

}  // namespace fenwaro
