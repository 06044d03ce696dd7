/*
 * Turns the bytes of a name into UTF-16, and UTF-16 back into UTF-8. windowsNameOf goes through
 * the bytes one character at a time: what utf8SequenceAt accepts is taken as decoded, and a byte
 * it refuses is looked up in the code page 437 table, so no name is turned down. utf8Of joins
 * surrogate pairs before it encodes them. The two are not inverses, since a byte read as code page
 * 437 comes back as the UTF-8 of its character.
 */
#include "host/windows_names.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/utf8.h"

namespace fenwaro {

namespace {

// Code page 437 from 0x80 to 0xFF, as the IBM PC's character ROM draws it.
constexpr std::array<char16_t, 128> upperHalf437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0,
};

void appendUtf16(std::u16string& out, char32_t character) {
    if (character < 0x10000) {
        out += static_cast<char16_t>(character);
        return;
    }
    // The offset's upper ten bits go into the high surrogate and its lower ten into the low one:
    // U+1F600 leaves 0xF600, which gives 0xD83D 0xDE00.
    character -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (character >> 10));
    out += static_cast<char16_t>(0xDC00 + (character & 0x3FF));
}

void appendUtf8(std::string& out, char32_t character) {
    const auto put = [&](std::uint32_t byte) { out += static_cast<char>(byte); };
    if (character < 0x80) {
        put(character);
    } else if (character < 0x800) {
        put(0xC0 | (character >> 6));
        put(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        put(0xE0 | (character >> 12));
        put(0x80 | ((character >> 6) & 0x3F));
        put(0x80 | (character & 0x3F));
    } else {
        put(0xF0 | (character >> 18));
        put(0x80 | ((character >> 12) & 0x3F));
        put(0x80 | ((character >> 6) & 0x3F));
        put(0x80 | (character & 0x3F));
    }
}

}  // namespace

char32_t codePage437Character(unsigned char byte) {
    return byte < 0x80 ? char32_t{byte} : char32_t{upperHalf437[byte - 0x80u]};
}

std::u16string windowsNameOf(std::string_view bytes) {
    std::u16string name;
    // Enough for the whole name, since no character takes more UTF-16 units than it had bytes:
    // four bytes give two units, one byte gives one.
    name.reserve(bytes.size());
    while (!bytes.empty()) {
        const Utf8Sequence decoded = utf8SequenceAt(bytes);
        // One byte is consumed, so decoding starts afresh at the next: a lone 0x81 becomes U+00FC,
        // and a well-formed sequence after it is still read as UTF-8.
        if (decoded.length == 0) {
            appendUtf16(name, codePage437Character(static_cast<unsigned char>(bytes.front())));
            bytes.remove_prefix(1);
        } else {
            appendUtf16(name, decoded.character);
            bytes.remove_prefix(decoded.length);
        }
    }
    return name;
}

std::string utf8Of(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // The test of i + 1 must stand before the look at the next unit, because a high surrogate
        // can be the last one.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace fenwaro
