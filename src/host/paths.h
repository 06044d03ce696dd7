#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/file_system.h"

namespace fenwaro {

// MS-DOS paths on Linux: "\" and "/" both separate directories, and a drive
// prefix ("C:") is dropped. Names shown to the user keep their DOS form. On
// Windows the paths are native and names are found as Windows finds them.
[[nodiscard]] std::string hostPathOf(const std::string& dosPath);

// The look-ups below take the path to look up on the host and the path shown
// to the user. A path that names nothing, or that the look-up may not enter,
// is simply not found; any other failure of the file system is a failed file
// operation naming shownPath.

// An input path that does not exist as written is looked up again component
// by component without regard to letter case, as DOS would find it. Returns
// the path as written when nothing matches.
[[nodiscard]] std::string findInputPath(FileSystem& files, const std::string& hostPath, const std::string& shownPath);

// The path of an output file: its directory is found as for input, the file
// name itself keeps the case in which it was given.
[[nodiscard]] std::string outputPathOf(FileSystem& files, const std::string& hostPath, const std::string& shownPath);

// True when a regular file (not a directory) exists at the host path.
[[nodiscard]] bool isRegularFile(FileSystem& files, const std::string& hostPath, const std::string& shownPath);
// True when a directory exists at the host path.
[[nodiscard]] bool isDirectory(FileSystem& files, const std::string& hostPath, const std::string& shownPath);
// The size of the regular file at the host path; nothing when there is none.
[[nodiscard]] std::optional<std::int64_t> regularFileSize(FileSystem& files, const std::string& hostPath,
                                                          const std::string& shownPath);

// Makes the directory at the host path and every directory above it that is
// missing; a failure is a failed "create directory" naming shownPath.
void makeDirectories(FileSystem& files, const std::string& hostPath, const std::string& shownPath);

// Equal but for the letter case of ASCII letters, as DOS compares names.
[[nodiscard]] bool sameIgnoringCase(std::string_view a, std::string_view b);
// True when `name` ends in `extension` (".sf2"), in any letter case.
[[nodiscard]] bool hasExtension(std::string_view name, std::string_view extension);

bool isDosSeparator(char c);

// The directory part of a host path, with its "/" ("" for a bare name): where
// a bank's ".dat" files lie.
[[nodiscard]] std::string directoryOf(const std::string& hostPath);

}  // namespace fenwaro
