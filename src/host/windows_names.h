#pragma once

// How the bytes of a name map to a Windows file name. A configuration file
// made under DOS holds its names in code page 437; one written today, and
// every name that comes from the command line, holds UTF-8. Each run of bytes
// that is well-formed UTF-8 is read as UTF-8, and every other byte as the code
// page 437 character it is on DOS. ASCII is the same in both. Plain C++, so
// that the mapping is tested on every host; the Windows file calls use it.

#include <string>
#include <string_view>

namespace fenwaro {

// The character that a byte of code page 437 stands for; ASCII below 0x80.
[[nodiscard]] char32_t codePage437Character(unsigned char byte);

// The UTF-16 name that Windows is given for the bytes of a name.
[[nodiscard]] std::u16string windowsNameOf(std::string_view bytes);

// UTF-8 of a UTF-16 text, as Windows gives names and command lines; an
// unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf8Of(std::u16string_view text);

}  // namespace fenwaro
