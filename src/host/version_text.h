#pragma once

#include <string>
#include <string_view>

namespace fenwaro {

// What each program's --version prints: its name and version on the first
// line, then the copyright and licence lines that all fenwaro programs share.
// No line end after the last line, for the caller's own line writer.
[[nodiscard]] std::string versionText(std::string_view nameAndVersion);

}  // namespace fenwaro
