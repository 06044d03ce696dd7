/*
 * Lays the bank out as nested chunks: a section's FFFF chunk stays open on the state's chunk stack
 * while instruments are written into it, and must be innermost again when startNextSection closes
 * it.
 */
#include "bank/bank_layout.h"

#include <cstdint>

#include "bank/chunk_writer.h"
#include "bank/envelope_record.h"
#include "bank/program_records.h"
#include "format/records.h"
#include "bank/wave_records.h"

namespace fenwaro {

void openSection(ConverterState& state) {
    ByteFile& fff = state.fffFile;
    const std::uint8_t zero = 0;
    openChunk(state, fff, "FFFF", 4);

    openChunk(state, fff, "CPRT", 4);
    if (state.datFileNumber == 1 && state.sectionNumber == 1) fff.writeAll(state.bankText.data(), state.bankText.size());
    fff.writeAll(&zero, 1);
    closeChunk(state, fff);

    openChunk(state, fff, "DATA", 4);
    const auto id = encodeRecord(RecordId{static_cast<std::uint16_t>(dataKind + state.sectionNumber), 0});
    fff.writeAll(id.data(), id.size());
    fff.writeAll(state.datName.data(), state.datName.size());
    fff.writeAll(&zero, 1);
    closeChunk(state, fff);
}

void startNextSection(ConverterState& state) {
    closeChunk(state, state.fffFile);
    // Raised before openSection, which adds it to dataKind for the DATA id; datName must already
    // hold the new name.
    ++state.sectionNumber;
    openSection(state);
}

void writeInstrumentRecords(ConverterState& state) {
    // Comes first: it sets rangeCount and stops on an envelope outside the limits before PROG is
    // opened.
    writeEnvelopeRecord(state);
    openChunk(state, state.fffFile, "PROG", 4);
    writeProgramHeader(state);
    writePatchRecord(state);
    writeLayerRecord(state);
    writeWaveRecords(state);
    closeChunk(state, state.fffFile);
}

}  // namespace fenwaro
