#pragma once

// Windows only: the program's UTF-8 strings as the wide text of the file calls.

#include <string>

#include <windows.h>

namespace fenwaro {

[[nodiscard]] inline std::wstring wideTextOf(const std::string& text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

}  // namespace fenwaro
