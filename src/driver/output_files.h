#pragma once

#include <string>

#include "state/converter_state.h"

namespace fenwaro {

// Names the ".fff" file and the first ".dat" file from the second
// command-line argument (the shortening note and the non-ASCII warning
// included) and checks that their paths fit.
void nameOutputFiles(ConverterState& state);

// The first two questions, before an existing ".fff" or ".dat" file is
// replaced; a "no" stops the run.
void askBeforeReplacingOutputFiles(ConverterState& state);

// Whether a further ".dat" file exists, and the question before it is
// replaced; a "no" (or the end of input) stops the run with its line.
[[nodiscard]] bool furtherDatFileExists(ConverterState& state, const std::string& path);
void askBeforeReplacingFurtherDatFile(ConverterState& state, const std::string& path,
                                      const std::string& instrumentFileName);

// Creates the ".fff" file and the first ".dat" file under the names given.
void createOutputFiles(ConverterState& state);

// Closes the current ".dat" file and continues the bank in the next one
// (datFileNumber has already been raised), starting a new bank section.
void switchDatFile(ConverterState& state);

// A base name longer than eight bytes shortened to its first seven characters
// and its last, by whole UTF-8 characters and within eight bytes.
[[nodiscard]] std::string shortenedBaseName(const std::string& name);

// A bank has at most nine ".dat" files: a tenth stops the run with its line.
void stopPastTheLastDatFile(ConverterState& state, int datFileNumber);

// The name of ".dat" file number (1 to 9) of a bank with this base name.
[[nodiscard]] std::string datFileName(const std::string& datBaseName, int number);

}  // namespace fenwaro
