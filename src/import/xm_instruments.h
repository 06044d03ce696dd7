#pragma once

// The instruments of a FastTracker 2 XM module exactly as the module holds
// them: each one's header block, sample headers and delta-coded data, which
// are what an XI file holds too.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/xi_layout.h"
#include "xiwrite/xi_writer.h"

namespace fenwaro {

struct XmInstrument {
    int number = 0;  // 1-based in the module
    std::array<std::uint8_t, 22> name{};
    XiInstrumentFile xi;  // file header still to be made
    std::vector<int> packedSamples;  // 1-based: those the module held packed (ADPCM), now plain deltas
};

// Where a module that is cut short ends: the instrument it ends in and the
// part of it ("the header of instrument 23").
struct XmCut {
    int instrument = 0;
    std::string where;
};

struct XmModuleContents {
    std::array<std::uint8_t, 20> title{};
    std::array<std::uint8_t, 20> trackerName{};
    int declaredInstruments = 0;  // as the module header counts them
    std::vector<XmInstrument> instruments;  // the whole ones, in order
    std::optional<XmCut> cut;
};

// True when the bytes start as an XM module of the layout read here
// (version 1.04, which FastTracker 2 and the trackers after it write).
[[nodiscard]] bool isXmModule(const std::vector<std::uint8_t>& bytes);

// Reads every instrument of an XM module. Samples packed with ModPlug's
// 4-bit ADPCM are decoded into the delta-coded 8-bit data an XI holds. A
// module that ends inside an instrument gives the instruments before it and
// `cut`; one cut short before any instrument with sample data is whole, or
// one whose sizes do not add up, is refused (Stop with
// exitUnsupportedInput) with a line naming `shownName`, the instrument and
// the fault.
[[nodiscard]] XmModuleContents readXmInstruments(const std::vector<std::uint8_t>& bytes, const std::string& shownName);

}  // namespace fenwaro
