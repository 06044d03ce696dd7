#pragma once

#include "state/converter_state.h"

namespace fenwaro {

// The whole run: banner, command line, output files, configuration header,
// the instrument loop and the final closes. Returns normally on success and
// throws Stop for every other ending.
void runConverter(ConverterState& state);

// The run as the program makes it: every way it ends leaves on disk what was
// written before, prints the line of a failure and gives the exit code.
[[nodiscard]] int runToExitCode(ConverterState& state);

// Checks the arguments and opens iniFile, or ends the program.
void checkCommandLine(ConverterState& state);

[[noreturn]] void printUsage(ConverterState& state);

// The size of ".dat" file beyond which an instrument goes to a further file.
inline constexpr std::int64_t datFileSizeLimit = 19'827'944;

}  // namespace fenwaro
