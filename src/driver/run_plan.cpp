#include "driver/run_plan.h"

#include <algorithm>
#include <sstream>

#include "bank/envelope_record.h"
#include "bank/wave_records.h"
#include "config/config_reader.h"
#include "driver/output_files.h"
#include "host/stop.h"
#include "samples/sample_data.h"
#include "xi/xi_reader.h"

namespace fenwaro {

bool passesDatLimit(std::int64_t expected, std::int64_t datSize, std::int64_t datHeaderSize) {
    // A ".dat" file that holds nothing but its header gains nothing by a
    // switch: the instrument goes into it, large as it is.
    return expected + datSize > datFileSizeLimit && datSize > datHeaderSize;
}

std::int64_t expectedSampleData(const ConverterState& state) {
    return state.xiFile.size() - (40 * std::int64_t{state.sampleCount} + 305);
}

namespace {

// The growth of the ".dat" file by the current instrument's sample blocks,
// written from datSize on in the order of the wave records; a block that
// would stop the run stops the plan with the run's lines.
std::int64_t plannedSampleData(ConverterState& walk, ConverterState& state, std::int64_t datSize) {
    const std::int64_t xiSize = walk.xiFile.size();
    const std::vector<KeyRange> ranges = keyRangesOf(walk, walk.xiFile.position());
    const int count = std::min<int>(walk.rangeCount, static_cast<int>(ranges.size()));
    std::vector<bool> written(walk.sampleList.size(), false);
    bool silenceWritten = false;
    const SampleNode silence{};
    std::int64_t size = datSize;
    for (int i = 0; i < count; ++i) {
        const KeyRange& range = ranges[static_cast<std::size_t>(i)];
        const SampleNode* sample = range.sample;
        if (sample == nullptr) {
            if (silenceWritten) continue;
            silenceWritten = true;
            sample = &silence;
        } else {
            const auto index = static_cast<std::size_t>(sample->sampleIndex - 1);
            if (written[index]) continue;
            written[index] = true;
        }
        const std::int64_t inFile = std::clamp<std::int64_t>(xiSize - range.dataOffset, 0, sample->dataLength());
        const SampleBlock block = sampleBlockOf(*sample, waveFormatOf(*sample), size, inFile);
        if (block.stops) {
            state.instrumentFileName = walk.instrumentFileName;
            reportMissingSampleData(state);
            stopProgram();
        }
        size += block.size;
    }
    return size - datSize;
}

// A question to ask before a further .dat file replaces the one there.
struct Question {
    std::string path;
    std::string instrumentFileName;
};

// The run walked through as the conversion would go, writing nothing: the
// .dat files it makes, and the further ones that would replace a file.
RunPlan walkTheRun(ConverterState& state, std::vector<Question>& questions, std::vector<std::string>& furtherPaths) {
    RunPlan plan;
    // The readers run as in the conversion, but what they print for a
    // conversion that goes on is not shown: only a stop's lines are.
    std::istringstream noInput;
    std::ostringstream quietLines;
    Console quiet(noInput, quietLines);
    ConverterState walk(state.files, quiet, state.arguments);
    auto step = [&](auto&& action) {
        quietLines.str("");
        try {
            action();
        } catch (const Stop&) {
            std::istringstream lines(quietLines.str());
            for (std::string line; std::getline(lines, line);) state.console.line(line);
            throw;
        }
    };

    step([&] { walk.iniFile = TextFile::open(state.files, state.iniHostPath, state.arguments[0]); });
    step([&] { readConfigurationHeader(walk); });
    const std::int64_t header = datHeaderSize(walk);
    std::int64_t datSize = header;
    int datNumber = 1;
    plan.datFiles.push_back(PlannedDatFile{state.datName, 0});
    while (!passBlanksAndTestEnd(walk.iniFile)) {
        bool opened = false;
        step([&] { opened = readInstrumentLine(walk, xiHeaderReadAhead); });
        if (!opened) continue;
        step([&] { readXiInstrument(walk); });
        if (passesDatLimit(expectedSampleData(walk), datSize, header)) {
            plan.datFiles.back().size = datSize;
            stopPastTheLastDatFile(state, ++datNumber);
            const std::string name = datFileName(state.datBaseName, datNumber);
            const std::string path = state.outputDirectory + name;
            if (furtherDatFileExists(state, path)) questions.push_back(Question{path, walk.instrumentFileName});
            furtherPaths.push_back(path);
            datSize = header;
            plan.datFiles.push_back(PlannedDatFile{name, 0});
        }
        step([&] {
            walk.rangeCount = countKeyRanges(walk.instrumentHeader);
            checkEnvelopeLimits(walk);
        });
        datSize += plannedSampleData(walk, state, datSize);
        walk.xiFile.close();
    }
    plan.datFiles.back().size = datSize;
    walk.iniFile.close();
    return plan;
}

}  // namespace

RunPlan planRun(ConverterState& state) {
    nameOutputFiles(state);
    std::vector<Question> questions;
    std::vector<std::string> furtherPaths;
    RunPlan plan = walkTheRun(state, questions, furtherPaths);
    askBeforeReplacingOutputFiles(state);
    for (const Question& question : questions)
        askBeforeReplacingFurtherDatFile(state, question.path, question.instrumentFileName);
    state.approvedDatPaths.insert(furtherPaths.begin(), furtherPaths.end());
    return plan;
}

}  // namespace fenwaro
