#pragma once

#include "state/converter_state.h"

namespace fenwaro {

// Opens a bank section: its FFFF chunk, which stays open, with the CPRT and
// DATA chunks inside it.
void openSection(ConverterState& state);

// Closes the current section and opens the next one, for a further ".dat" file.
void startNextSection(ConverterState& state);

// The records of the current instrument: ENVP, then PROG with its header,
// PTCH, LAYR and WAVE chunks.
void writeInstrumentRecords(ConverterState& state);

}  // namespace fenwaro
