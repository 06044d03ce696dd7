#include "bank/program_records.h"

#include "bank/chunk_writer.h"
#include "bank/records.h"
#include "host/stop.h"

namespace fenwaro {

void writeRecordOrStop(ConverterState& state, const std::uint8_t* bytes, std::size_t size,
                       std::string_view fullDiskLine) {
    if (state.fffFile.write(bytes, size) < size) {
        state.console.line(fullDiskLine);
        stopProgram();
    }
}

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
    const auto bytes = encodeRecord(patch);
    openChunk(state, state.fffFile, "PTCH", 4);
    writeRecordOrStop(state, bytes.data(), bytes.size(), "Error: Out of HD space!");
    closeChunk(state, state.fffFile);
}

void writeLayerRecord(ConverterState& state) {
    LayerRecord layer;
    layer.instrumentCode = instrumentCodeOf(state.bankNumber, state.programNumber);
    layer.waveCount = state.rangeCount;
    layer.envelopeRefInstrument = layer.instrumentCode;
    const auto bytes = encodeRecord(layer);
    openChunk(state, state.fffFile, "LAYR", 4);
    writeRecordOrStop(state, bytes.data(), bytes.size(), "Error: Out of HD space!");
    closeChunk(state, state.fffFile);
}

}  // namespace fenwaro
