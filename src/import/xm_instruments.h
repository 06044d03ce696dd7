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
};

struct XmModuleContents {
    std::array<std::uint8_t, 20> title{};
    std::array<std::uint8_t, 20> trackerName{};
    std::vector<XmInstrument> instruments;
};

// True when the bytes start as an XM module of the layout read here
// (version 1.04, which FastTracker 2 and the trackers after it write).
[[nodiscard]] bool isXmModule(const std::vector<std::uint8_t>& bytes);

// Reads every instrument of an XM module. A module that ends inside a header
// or inside a sample's data, or whose sizes do not add up, is refused
// (Stop with exitUnsupportedInput) with a line naming `shownName`, the
// instrument and the fault.
[[nodiscard]] XmModuleContents readXmInstruments(const std::vector<std::uint8_t>& bytes, const std::string& shownName);

}  // namespace fenwaro
