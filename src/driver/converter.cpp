#include "driver/converter.h"

#include "bank/bank_layout.h"
#include "bank/chunk_writer.h"
#include "config/config_reader.h"
#include "driver/output_files.h"
#include "host/paths.h"
#include "host/stop.h"
#include "samples/sample_data.h"
#include "xi/xi_reader.h"

namespace fenwaro {

void printUsage(ConverterState& state, bool askedFor) {
    state.console.line("USAGE: fenwaro <infile> <outfile>");
    state.console.line();
    state.console.line("<infile>:  filename of configuration file");
    state.console.line("<outfile>:  filename of the bank to be created");
    if (askedFor) finishProgram();
    stopProgram();
}

void checkCommandLine(ConverterState& state) {
    const auto& args = state.arguments;
    if (args.size() != 2) {
        if (args.empty() || args[0] == "-?" || args[0] == "-h" || args[0] == "help") printUsage(state, true);
        state.console.line("ERROR: Invalid number of parameters.");
        printUsage(state, false);
    }
    const std::string hostPath = findInputPath(state.files, hostPathOf(args[0]), args[0]);
    if (!isRegularFile(state.files, hostPath, args[0])) {
        state.console.line("ERROR: Can't find ini file.");
        printUsage(state, false);
    }
    state.iniFile = TextFile::open(state.files, hostPath, args[0]);
}

namespace {

// The instrument's sample data as the XI file's size suggests it, against
// the room left in the current ".dat" file. A ".dat" file that holds nothing
// but its header gains nothing by a switch: the instrument goes into it,
// large as it is.
bool instrumentPassesDatLimit(ConverterState& state) {
    const std::int64_t expected = state.xiFile.size() - (40 * std::int64_t{state.sampleCount} + 305);
    const std::int64_t size = state.datFile.size();
    return expected + size > datFileSizeLimit && size > datHeaderSize(state);
}

}  // namespace

void runConverter(ConverterState& state) {
    state.chunkStack.clear();
    state.console.line();
    state.console.line("FENWARO, XI instrument to Interwave bank format converter, version 1.0B");
    state.console.line("Builds InterWave .fff/.dat sound banks from FastTracker 2 XI instruments.");
    state.console.line();
    state.sectionNumber = 1;
    state.datFileNumber = 1;

    checkCommandLine(state);
    createOutputFiles(state);
    readConfigurationHeader(state);
    state.console.line("Creating: " + state.fffName + "  Midi Bank: " + std::to_string(state.bankNumber + 1) +
                       " \"" + state.bankText + "\"");
    writeDatHeader(state);
    openSection(state);

    while (!passBlanksAndTestEnd(state.iniFile)) {
        if (!readInstrumentLine(state)) continue;
        readXiInstrument(state);
        if (instrumentPassesDatLimit(state)) {
            ++state.datFileNumber;
            switchDatFile(state);
        }
        writeInstrumentRecords(state);
        state.xiFile.close();
    }

    closeChunk(state, state.fffFile);
    state.iniFile.close();
    state.datFile.close();
    state.fffFile.close();
}

int runToExitCode(ConverterState& state) {
    int exitCode = 0;
    std::string message;
    try {
        runConverter(state);
    } catch (const Stop& stop) {
        exitCode = stop.exitCode();
        message = stop.message();
    }
    try {
        state.files.outputs().flushAll();
    } catch (const Stop& failure) {
        // A stop by the program's own decision (one without a line of its
        // own) still fails when what it wrote cannot reach the disk; a failure
        // already reported stays the one.
        if (message.empty()) {
            exitCode = failure.exitCode();
            message = failure.message();
        }
    }
    if (!message.empty()) state.console.line(message);
    state.console.flush();
    return exitCode;
}

}  // namespace fenwaro
