#pragma once

#include "samples/sample_data.h"
#include "state/converter_state.h"

namespace fenwaro {

enum class Run { bankWritten, informationShown };

// The whole run: banner, command line, output files, configuration header,
// the instrument loop and the final closes. Returns normally on success (a
// bank, or the usage or version text asked for) and throws Stop for every
// other ending.
[[nodiscard]] Run runConverter(ConverterState& state);

// The run as the program makes it: every way it ends leaves on disk what was
// written before, prints the line of a failure and gives the exit code.
[[nodiscard]] int runToExitCode(ConverterState& state);

// The usage text for no arguments or a help word, the version for
// --version: printed, and true, for a run that ends there as finished.
[[nodiscard]] bool answerInformationRequest(ConverterState& state);

// Checks the arguments and opens iniFile, or prints why and the usage and
// stops. Comes after answerInformationRequest.
void checkCommandLine(ConverterState& state);

void printUsage(ConverterState& state);


}  // namespace fenwaro
