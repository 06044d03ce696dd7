#pragma once

#include "state/converter_state.h"

namespace fenwaro {

// Reads the instrument header block, the sample count and the sample headers
// of xiFile, leaving it at the first byte of the sample data.
void readXiInstrument(ConverterState& state);

}  // namespace fenwaro
