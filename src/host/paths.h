#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fenwaro {

// MS-DOS paths on Linux: "\" and "/" both separate directories, and a drive
// prefix ("C:") is dropped. Names shown to the user keep their DOS form. On
// Windows the paths are native and names are found as Windows finds them.
[[nodiscard]] std::string hostPathOf(const std::string& dosPath);

// An input path that does not exist as written is looked up again component
// by component without regard to letter case, as DOS would find it. Returns
// the path as written when nothing matches.
[[nodiscard]] std::string findInputPath(const std::string& hostPath);

// The path of an output file: its directory is found as for input, the file
// name itself keeps the case in which it was given.
[[nodiscard]] std::string outputPathOf(const std::string& hostPath);

// True when a regular file (not a directory) exists at the host path.
[[nodiscard]] bool isRegularFile(const std::string& hostPath);
// The size of the regular file at the host path; nothing when there is none.
[[nodiscard]] std::optional<std::int64_t> regularFileSize(const std::string& hostPath);

bool isDosSeparator(char c);

}  // namespace fenwaro
