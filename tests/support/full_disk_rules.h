#pragma once

// What a run that met a full disk may leave behind, as the every-cut, fault
// and real-full-disk tests all check it.

#include <map>
#include <optional>
#include <string>

#include "test_support.h"

namespace testing_support {

// The exit code of a run that stopped by its own decision at a full disk
// (a run without a finished bank); a run that finished exits with 0.
inline constexpr int fullDiskExitCode = 3;

// True when the output holds one of the lines that report a full disk.
bool printsFullDiskLine(const std::string& output);

// "" when a run ended as the full-disk rules say, else what is wrong:
// exit code 0 with nothing short and no full-disk line, or fullDiskExitCode
// with a full-disk line and some output short; or, where the layout or a sample's tail must be written whole, exit
// code 1 with "ERROR: write failed: <file>: <reason>" for a full disk or a
// file size limit, and some output short.
std::string fullDiskEndingProblem(int exitCode, const std::string& output, bool someOutputShort);

// The files of a complete run, to hold those of a stopped run against.
class CompleteRun {
public:
    // name -> bytes; names ending in ".fff" are banks, whose chunk length
    // fields are checked apart.
    explicit CompleteRun(std::map<std::string, Bytes> files);

    // "" when every file in `directory` is one of the complete run's files
    // cut short, but for length fields, which may hold the complete run's
    // length, 0 (a chunk left open) or the length up to the end of what was
    // written (a chunk closed after a short write). Sets someShort when a file
    // is missing or shorter.
    std::string prefixProblem(const std::string& directory, bool& someShort) const;

    const std::map<std::string, Bytes>& files() const { return files_; }

private:
    std::map<std::string, Bytes> files_;
    std::map<std::string, std::vector<std::size_t>> lengthFields_;  // offsets, per bank
};

// The two-section bank of the full-disk tests: 8-bit and 16-bit samples,
// forward and bidirectional loops, envelopes with and without sustain, and an
// instrument large enough on disk (sparse) to begin a second section. Writes
// xi/a.xi, xi/b.xi, xi/c.xi and test.ini (after `header`) into `directory`.
void writeTwoSectionLibrary(const std::string& directory, const std::string& header);

}  // namespace testing_support
