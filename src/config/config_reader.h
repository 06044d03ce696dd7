#pragma once

#include "state/converter_state.h"

namespace fenwaro {

// Reads the bank text, the sample directory and the MIDI bank number from the
// start of iniFile, leaving it right after the bank number.
void readConfigurationHeader(ConverterState& state);

// Reads one instrument line and opens its XI file as xiFile. Returns false
// (after reporting it) when the file does not exist.
[[nodiscard]] bool readInstrumentLine(ConverterState& state);

// Passes over blanks before the next instrument line; true when the file ends
// there (its physical end or an end-of-file mark).
[[nodiscard]] bool passBlanksAndTestEnd(TextFile& iniFile);

// The progress line of the current instrument.
void printProgressLine(ConverterState& state);

}  // namespace fenwaro
