#pragma once

#include <cstdint>

#include "format/records.h"
#include "state/converter_state.h"

namespace fenwaro {

// Counts the key ranges into rangeCount and writes the instrument's ENVP chunk.
void writeEnvelopeRecord(ConverterState& state);

// An envelope the record cannot express stops the run (exit code 2) before
// the ENVP chunk is begun; the run's plan finds it before any file is created.
void checkEnvelopeLimits(const ConverterState& state);

// The number of maximal runs of equal entries in the sample map.
[[nodiscard]] std::uint8_t countKeyRanges(const InstrumentHeader& header);

// The packed rate of the span from point a to the later point b.
[[nodiscard]] std::uint16_t segmentRate(const InstrumentHeader& header, int a, int b);

// The packed rate of a span from volume `from` to volume `to` over `ticks` 1/50 s ticks.
[[nodiscard]] std::uint16_t packedRate(std::uint16_t from, std::uint16_t to, std::uint16_t ticks);

// A volume scaled to 0..255.
[[nodiscard]] std::uint16_t envelopeLevel(std::uint16_t volume);

// The whole record of the current instrument, whose envelope writeEnvelopeRecord
// has found within the record's limits.
[[nodiscard]] EnvelopeRecord buildEnvelopeRecord(const ConverterState& state);

}  // namespace fenwaro
