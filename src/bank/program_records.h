/*
 * Writes a program's header, patch and layer from the converter state.
 */
#pragma once

#include "state/converter_state.h"

namespace fenwaro {

void writeProgramHeader(ConverterState& state);
void writePatchRecord(ConverterState& state);
void writeLayerRecord(ConverterState& state);

}  // namespace fenwaro
