/*
 * Turns instrument numbers, drum keys and free-form names into 8.3 file names, and writes the
 * configuration text that lists the results. Both naming functions go through one helper, which
 * shortens the name until it fits and enters the result in the caller's `taken` set, so names stay
 * distinct only among calls that share a set. The device-name test serves the helper, the bank
 * name and the check of a finished file name alike.
 */
#include "import/import_plan.h"

#include <algorithm>
#include <cctype>

namespace fenwaro {

namespace {

// Between the number and a name that begins with a digit, so that 01_142.xi
// does not read as instrument 142.
constexpr char numberSeparator = '_';

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool isReservedDosName(const std::string& base) {
    // Only the part before the first dot counts, so "NUL.xi" is a device too. Without a dot, find
    // gives npos and substr takes the whole name.
    const std::string n = lower(base.substr(0, base.find('.')));
    static const char* const devices[] = {"con", "prn", "aux", "nul", "clock$"};
    for (const char* d : devices)
        if (n == d) return true;
    return n.size() == 4 && (n.starts_with("com") || n.starts_with("lpt")) && n[3] >= '0' && n[3] <= '9';
}

bool isSafeFileName(const std::string& fileName) {
    const std::size_t dot = fileName.find('.');
    // A dot must be present, after one to eight characters and before at most three.
    if (dot == std::string::npos || dot == 0 || dot > 8 || fileName.size() - dot - 1 > 3) return false;
    for (std::size_t i = 0; i < fileName.size(); ++i) {
        const auto c = static_cast<unsigned char>(fileName[i]);
        // A second dot fails here, as do slashes, colons and spaces. The separator is accepted in
        // the base but not in the extension.
        if (i != dot && std::isalnum(c) == 0 && !(c == numberSeparator && i < dot)) return false;
    }
    return !isReservedDosName(fileName);
}

namespace {

// The number in two digits (three above 99) after `lead`, then the name.
std::string numberedFileName(const std::string& lead, int number, const std::string& name, std::set<std::string>& taken) {
    std::string digits = std::to_string(number);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    const std::string prefix = lead + digits;
    std::string letters;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) letters.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // The number, then as much of `stem` as leaves room for `tail`, within eight characters.
    auto baseOf = [&prefix](const std::string& stem, const std::string& tail) {
        // Tries the whole stem first and then ever shorter ones, down to none. Testing before the
        // decrement lets the unsigned counter reach 0 without wrapping. Number 1 with "Grand
        // Piano" ends at keep = 6: "01grandp".
        for (std::size_t keep = stem.size() + 1; keep-- > 0;) {
            const std::string rest = stem.substr(0, keep) + tail;
            // The test looks at stem and tail together: an empty name whose plain "01" is taken
            // becomes "01_2", not "012".
            const bool digitFirst = !rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0])) != 0;
            const std::string base = prefix + (digitFirst ? std::string(1, numberSeparator) : "") + rest;
            if (base.size() <= 8) return base;
        }
        return prefix + numberSeparator + tail;
    };
    std::string base = baseOf(letters, "");
    // Each try shortens the stem afresh, so the digit replaces letters: after "01grandp" comes
    // "01grand2".
    for (int n = 2; taken.count(lower(base)) != 0 || isReservedDosName(base); ++n) base = baseOf(letters, std::to_string(n));
    taken.insert(lower(base));
    return base + ".xi";
}

}  // namespace

std::string xiFileName(int number, const std::string& name, std::set<std::string>& taken) {
    return numberedFileName("", number, name, taken);
}

std::string drumFileName(int key, const std::string& name, std::set<std::string>& taken) {
    return numberedFileName("k", key, name, taken);
}

std::string bankBaseName(const std::string& name) {
    std::string base;
    for (char c : name) {
        if (base.size() == 8) break;
        // The limit of 0x80 keeps out accented letters that isalnum may accept in some locales.
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80)
            base.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return base.empty() || isReservedDosName(base) ? "bank" : base;
}

std::string iniText(const std::string& bankText, const std::string& xiDirectory, const std::vector<IniLine>& lines) {
    std::string out = "; made by fenwaro-import\r\n";
    out += "Bank text=" + bankText + "\r\n";
    out += "XI directory=" + xiDirectory + "\r\n";
    out += "Midi bank=1\r\n";
    for (const IniLine& line : lines)
        if (!line.drumKey) out += std::to_string(line.program) + " " + line.xiName + "\r\n";
    for (const IniLine& line : lines)
        if (line.drumKey) out += "K" + std::to_string(*line.drumKey) + " " + line.xiName + "\r\n";
    return out;
}

}  // namespace fenwaro
