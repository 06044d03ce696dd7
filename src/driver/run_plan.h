#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/converter_state.h"

namespace fenwaro {

// A ".dat" file the run will write, and its size when the run has finished.
struct PlannedDatFile {
    std::string name;  // without directory
    std::int64_t size = 0;
};

// Every further ".dat" file, the ".dat" size the switch is decided on and
// every stop of a run are found before its first file is created.
struct RunPlan {
    std::vector<PlannedDatFile> datFiles;
};

// Whether an instrument whose XI file suggests `expected` bytes of sample data
// goes to a further ".dat" file, against the current one's size. The run asks
// it with the real size, the plan with the size it foresees.
[[nodiscard]] bool passesDatLimit(std::int64_t expected, std::int64_t datSize, std::int64_t datHeaderSize);

// The instrument's sample data as the XI file's size suggests it.
[[nodiscard]] std::int64_t expectedSampleData(const ConverterState& state);

// Names the output files, then reads the configuration file and the headers
// of the XI files it names, without writing anything: a stop the run would
// make is made here, with its lines, before any file exists. Then the
// overwrite questions are asked in the order the run would meet them, and the
// further ".dat" files they allow are noted in state.approvedDatPaths.
[[nodiscard]] RunPlan planRun(ConverterState& state);

}  // namespace fenwaro
