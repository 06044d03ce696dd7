#pragma once

#include "samples/sample_data.h"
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

// The usage text; asked for (no arguments or a help word) it ends the run as
// finished, after a fault in the command line as stopped.
[[noreturn]] void printUsage(ConverterState& state, bool askedFor);


}  // namespace fenwaro
