#pragma once

// Which files fenwaro-import writes: DOS-safe XI names and the
// configuration file that lists them.

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fenwaro {

// Names DOS cannot give a file, whatever the extension.
[[nodiscard]] bool isReservedDosName(const std::string& base);

// The XI file name of instrument `number` called `name`: the number in two
// digits (three above 99), then the name's letters and digits in lower case,
// up to eight characters, ".xi"; when what follows the number begins with a
// digit, a '_' keeps the number readable (01_142.xi). A name already in
// `taken` (in any case) has its last characters replaced by a digit until it
// is free; the result is added to `taken`.
[[nodiscard]] std::string xiFileName(int number, const std::string& name, std::set<std::string>& taken);

// The XI file name of drum key `key` called `name`, made as xiFileName makes
// one after a 'k' (k36kick.xi): no drum file begins as a program's does.
[[nodiscard]] std::string drumFileName(int key, const std::string& name, std::set<std::string>& taken);

// The bank's base name suggested for the converter, made from `name`: its
// letters and digits in lower case, up to eight characters, so that the
// converter need not shorten it; "bank" when none is left or the result is
// a DOS device name.
[[nodiscard]] std::string bankBaseName(const std::string& name);

// True for a plain 8.3 name of letters, digits and '_' that is no device:
// one that stays inside the output directory.
[[nodiscard]] bool isSafeFileName(const std::string& fileName);

struct IniLine {
    int program = 0;               // unless a drum key
    std::optional<int> drumKey;    // written "K36 k36kick.xi"
    std::string xiName;
};

// The configuration file's text, CR LF line ends: the programs' lines in
// order given, then the drum keys'.
[[nodiscard]] std::string iniText(const std::string& bankText, const std::string& xiDirectory,
                                  const std::vector<IniLine>& lines);

}  // namespace fenwaro
