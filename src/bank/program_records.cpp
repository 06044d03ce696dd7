/*
 * Writes a program's header, patch and layer records, which share one instrument code made from
 * the state's bank and program numbers. The header is passed on as bare bytes without a chunk id,
 * while patch and layer are written as chunks of their own.
 */
#include "bank/program_records.h"

#include "bank/chunk_writer.h"
#include "format/records.h"

namespace fenwaro {

void writeProgramHeader(ConverterState& state) {
    ProgramHeader header;
    header.recordCode = static_cast<std::uint16_t>(programKind + state.programNumber);
    header.instrumentCode = instrumentCodeOf(state.bankNumber, state.programNumber);
    const auto bytes = encodeRecord(header);
    writeRecordOrStop(state, bytes.data(), bytes.size(), "ERROR: Out of HD space!");
}

void writePatchRecord(ConverterState& state) {
    PatchRecord patch;
    patch.instrumentCode = instrumentCodeOf(state.bankNumber, state.programNumber);
    patch.bankNumber = state.bankNumber;
    patch.programNumber = state.programNumber;
    writeRecordChunk(state, "PTCH", patch, "Error: Out of HD space!");
}

void writeLayerRecord(ConverterState& state) {
    LayerRecord layer;
    layer.instrumentCode = instrumentCodeOf(state.bankNumber, state.programNumber);
    // The count is taken from the state before any WAVE is written.
    layer.waveCount = state.rangeCount;
    layer.envelopeRefInstrument = layer.instrumentCode;
    writeRecordChunk(state, "LAYR", layer, "Error: Out of HD space!");
}

}  // namespace fenwaro
