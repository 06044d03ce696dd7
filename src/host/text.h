#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

// 8944182 as people read it: "8,944,182".
[[nodiscard]] inline std::string withThousands(std::int64_t n) {
    // Built forward rather than by inserting commas: GCC 12 in Release warns
    // wrongly (-Wrestrict, GCC bug 105651) on std::string::insert here.
    const std::string digits = std::to_string(n);
    const std::size_t sign = !digits.empty() && digits[0] == '-' ? 1 : 0;
    std::string grouped = digits.substr(0, sign);
    for (std::size_t i = sign; i < digits.size(); ++i) {
        if (i > sign && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// A whole decimal number that is all of text (an optional minus, digits), or nothing.
[[nodiscard]] inline std::optional<int> wholeNumberOf(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The parts of a comma-separated list, empty ones among them: "a,,b" is three.
[[nodiscard]] inline std::vector<std::string_view> commaSeparated(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        parts.push_back(text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos) return parts;
        from = comma + 1;
    }
}

// A 16-bit value as four upper-case hexadecimal digits.
[[nodiscard]] inline std::string hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

}  // namespace fenwaro
