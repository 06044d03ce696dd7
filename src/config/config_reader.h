#pragma once

#include <cstddef>
#include <string>

#include "state/converter_state.h"

namespace fenwaro {

// Reads the bank text, the sample directory and the MIDI bank number from the
// start of iniFile, leaving it right after the bank number.
void readConfigurationHeader(ConverterState& state);

// XI files are read in steps of a few kilobytes; fewer, larger reads serve them.
inline constexpr std::size_t xiReadAhead = 256 * 1024;
// Only their headers, for the run's plan.
inline constexpr std::size_t xiHeaderReadAhead = 4 * 1024;

// Reads one instrument line and opens its XI file as xiFile. Returns false
// (after reporting it and counting it as skipped) when the file does not
// exist or its program is already taken.
[[nodiscard]] bool readInstrumentLine(ConverterState& state, std::size_t readAhead = xiReadAhead);

// Passes over blanks before the next instrument line; true when the file ends
// there (its physical end or an end-of-file mark).
[[nodiscard]] bool passBlanksAndTestEnd(TextFile& iniFile);

// A path the program would have to cut to 255 characters would name another
// file: the run stops before anything is created or opened by such a name.
void checkPathFits(ConverterState& state, const std::string& path);

// The progress line of the current instrument.
void printProgressLine(ConverterState& state);

}  // namespace fenwaro
