#pragma once

// Windows only: the program's names as the wide text of the file calls, and
// the wide text that Windows gives back (names, the command line) as UTF-8.

#include <string>
#include <string_view>

#include "host/windows_names.h"

namespace fenwaro {

// wchar_t is a UTF-16 unit on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// A name's bytes as Windows is given them: UTF-8 where they are UTF-8, code
// page 437 elsewhere (windows_names.h).
[[nodiscard]] inline std::wstring wideTextOf(std::string_view name) {
    const std::u16string wide = windowsNameOf(name);
    return std::wstring(wide.begin(), wide.end());
}

[[nodiscard]] inline std::string utf8TextOf(std::wstring_view text) {
    const std::u16string wide(text.begin(), text.end());
    return utf8Of(wide);
}

}  // namespace fenwaro
