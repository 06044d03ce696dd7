#pragma once

#include <cstddef>
#include <string_view>

namespace fenwaro {

// The well-formed UTF-8 sequence at the start of some bytes, as the Unicode
// standard defines it: no overlong forms, no surrogates, nothing beyond
// U+10FFFF. Names are read by this one rule wherever their characters count,
// so that a byte that is no part of such a sequence (a DOS code page letter,
// a damaged name) is one character everywhere.
struct Utf8Sequence {
    std::size_t length = 0;  // 0: no well-formed sequence starts here
    char32_t character = 0;
};

[[nodiscard]] constexpr Utf8Sequence utf8SequenceAt(std::string_view bytes) {
    if (bytes.empty()) return {};
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t character = 0;
    if (lead < 0x80) return {1, lead};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {};
    }
    if (bytes.size() < length || at(1) < low || at(1) > high) return {};
    for (std::size_t i = 1; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF) return {};
        character = (character << 6) | (at(i) & 0x3Fu);
    }
    return {length, character};
}

// The bytes of the character at the start of some bytes: a well-formed
// sequence, or one byte.
[[nodiscard]] constexpr std::size_t characterLengthAt(std::string_view bytes) {
    const std::size_t length = utf8SequenceAt(bytes).length;
    return length == 0 && !bytes.empty() ? 1 : length;
}

}  // namespace fenwaro
