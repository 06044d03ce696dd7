#pragma once

#include <string>

#include "state/converter_state.h"

namespace fenwaro {

// Names and creates the ".fff" file and the first ".dat" file from the second
// command-line argument, asking before an existing file is replaced.
void createOutputFiles(ConverterState& state);

// Closes the current ".dat" file and continues the bank in the next one
// (datFileNumber has already been raised), starting a new bank section.
void switchDatFile(ConverterState& state);

// The name of ".dat" file number (1 to 9) of a bank with this base name.
[[nodiscard]] std::string datFileName(const std::string& datBaseName, int number);

}  // namespace fenwaro
