#pragma once

// A bank as one self-contained HTML page: its findings, and per program a
// keyboard map, the volume envelope, a thumbnail and a preview of each wave.

#include <cstdint>
#include <ostream>
#include <string>

#include "bankread/bank_reader.h"

namespace fenwaro {

struct ReportOptions {
    bool audio = true;  // previews of every wave (false for big banks)
};

// shownPath names the bank at the top; datDirectory is where its ".dat" files lie.
void writeHtmlReport(std::ostream& out, FileSystem& files, const std::string& shownPath, const BankContents& bank,
                     const std::string& datDirectory, const ReportOptions& options);

// Text from a bank (outside input) as HTML text: markup shown as characters,
// bytes above 127 read as Latin-1, control characters as their pictures.
[[nodiscard]] std::string escapeHtml(const std::string& text);

// A wave's tuning in musical terms: its pitch at key 60, by the player's
// pitch rule with its layer's freqCenter and freqScale, against the
// tracker's 8363 Hz there, in semitones and cents ("+12 semitones ±0 cents").
[[nodiscard]] std::string tuningText(std::int32_t pitchRatio, int freqCenter, int freqScale);

}  // namespace fenwaro
