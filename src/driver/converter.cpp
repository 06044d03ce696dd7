/*
 * Runs one conversion from command line to finished bank and turns however it ends into an exit
 * code. runToExitCode wraps runConverter, which answers help and version requests first, then
 * checks the arguments, plans the run and only then creates files. From there a loop works through
 * the configuration file, reads the XI file of each accepted line and appends its records to the
 * open bank. The steps share one ConverterState that holds the open files, the current .dat number
 * and the counters of skipped lines, so each step relies on what earlier ones left there.
 */
#include "driver/converter.h"

#include "bank/bank_layout.h"
#include "bank/chunk_writer.h"
#include "config/config_reader.h"
#include "driver/output_files.h"
#include "driver/run_plan.h"
#include "host/paths.h"
#include "host/stop.h"
#include "host/version_text.h"
#include "samples/sample_data.h"
#include "xi/xi_reader.h"

namespace fenwaro {

void printUsage(ConverterState& state) {
    state.console.line("USAGE: fenwaro <infile> <outfile>");
    state.console.line();
    state.console.line("<infile>:  filename of configuration file");
    state.console.line("<outfile>:  filename of the bank to be created");
}

bool answerInformationRequest(ConverterState& state) {
    const auto& args = state.arguments;
    if (args.size() == 1 && (args[0] == "--version" || args[0] == "-V")) {
        state.console.line(versionText("fenwaro 1.0"));
        return true;
    }
    // A help word counts only when there are not exactly two arguments: "help bank" converts a
    // configuration file named "help", while "-h" alone or "-h a b" shows the usage.
    const bool helpWord = !args.empty() && (args[0] == "-?" || args[0] == "-h" || args[0] == "help");
    if (args.size() == 1 && args[0] == "--help") {
        // The usage text, and for a script the exit codes that every fenwaro program shares.
        printUsage(state);
        state.console.line();
        state.console.line("Exit codes, as every fenwaro program gives them:");
        state.console.line("  0  the bank was written, or the usage or version text asked for");
        state.console.line("  1  a file operation failed: one line names the operation, the file and the reason");
        state.console.line("  2  an XI instrument holds what a bank cannot");
        state.console.line("  3  stopped without a bank after saying why (usage error, configuration fault, an");
        state.console.line("     overwrite declined, a full disk, an XI file cut short, too many .dat files)");
        state.console.line("  4  the bank was written without some instrument lines (a missing XI file, a taken");
        state.console.line("     program), each named above");
        return true;
    }
    if (args.empty() || (args.size() != 2 && helpWord)) {
        printUsage(state);
        return true;
    }
    return false;
}

void checkCommandLine(ConverterState& state) {
    const auto& args = state.arguments;
    if (args.size() != 2) {
        state.console.line("ERROR: Invalid number of parameters.");
        printUsage(state);
        stopProgram();
    }
    // The host path is used to reach the file, args[0] to name it in messages. Both go along in
    // every file call below.
    const std::string hostPath = findInputPath(state.files, hostPathOf(args[0]), args[0]);
    if (!isRegularFile(state.files, hostPath, args[0])) {
        state.console.line("ERROR: Can't find ini file.");
        if (isDirectory(state.files, hostPath, args[0]))
            state.console.line(args[0] + " is a directory, not a configuration file.");
        printUsage(state);
        stopProgram();
    }
    // Kept beside the open file because planRun opens the configuration a second time by this
    // path. The plan reads through its own handle, so iniFile still stands at its start when the
    // conversion begins.
    state.iniHostPath = hostPath;
    state.iniFile = TextFile::open(state.files, hostPath, args[0]);
}

namespace {

std::string counted(int count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The run's closing line: what was converted, and which lines were not.
void printSummary(ConverterState& state) {
    // With 3 instruments converted, 2 XI files missing and 1 program taken, the line reads "Done:
    // 3 instruments converted, 3 lines skipped (2 XI files missing, 1 program already taken)."
    const int skipped = state.linesWithMissingFile + state.linesWithTakenProgram;
    std::string line = "Done: " + counted(state.instrumentsConverted, "instrument", "instruments") + " converted, ";
    if (skipped == 0) {
        state.console.line(line + "no line skipped.");
        return;
    }
    std::string why;
    if (state.linesWithMissingFile > 0)
        why = counted(state.linesWithMissingFile, "XI file", "XI files") + " missing";
    if (state.linesWithTakenProgram > 0) {
        if (!why.empty()) why += ", ";
        why += counted(state.linesWithTakenProgram, "program", "programs") + " already taken";
    }
    state.console.line(line + counted(skipped, "line", "lines") + " skipped (" + why + ").");
}

}  // namespace

Run runConverter(ConverterState& state) {
    state.chunkStack.clear();
    state.console.line();
    state.console.line("FENWARO, XI instrument to Interwave bank format converter, version 1.0B");
    state.console.line("Builds InterWave .fff/.dat sound banks from FastTracker 2 XI instruments.");
    state.console.line();
    state.sectionNumber = 1;
    state.datFileNumber = 1;

    if (answerInformationRequest(state)) return Run::informationShown;
    checkCommandLine(state);
    // Every stop and every question comes before the first file is created.
    (void)planRun(state);
    // Needs the names that planRun put into the state.
    createOutputFiles(state);
    readConfigurationHeader(state);
    state.console.line("Creating: " + state.fffName + "  Midi Bank: " + std::to_string(state.bankNumber + 1) +
                       " \"" + state.bankText + "\"");
    writeDatHeader(state);
    openSection(state);

    while (!passBlanksAndTestEnd(state.iniFile)) {
        if (!readInstrumentLine(state)) continue;
        readXiInstrument(state);
        // The estimate needs the open XI file and its sample count, so the instrument is read
        // first. With 2 samples, 385 bytes of the XI size (2 * 40 + 305) are not counted as sample
        // data.
        if (passesDatLimit(expectedSampleData(state), state.datFile.size(), datHeaderSize(state))) {
            // Raised before the call, since switchDatFile builds the new name from this number and
            // stops the run above 9.
            ++state.datFileNumber;
            switchDatFile(state);
        }
        // Comes after a possible switch, so that the records and sample data belong to the .dat
        // file now open.
        writeInstrumentRecords(state);
        state.xiFile.close();
        ++state.instrumentsConverted;
    }

    // Has to happen while fffFile is still open.
    closeChunk(state, state.fffFile);
    state.iniFile.close();
    state.datFile.close();
    state.fffFile.close();
    return Run::bankWritten;
}

int runToExitCode(ConverterState& state) {
    bool bankWritten = false;
    auto [exitCode, message] = endingOf([&] {
        bankWritten = runConverter(state) == Run::bankWritten;
        const bool skipped = state.linesWithMissingFile + state.linesWithTakenProgram > 0;
        return bankWritten && skipped ? exitSkippedInstruments : exitFinished;
    });
    try {
        // Runs after a stop as well, so that what was written up to then reaches the disk.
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
    // Only a finished bank gets the closing line: a stop ends with its reason.
    if (bankWritten && message.empty()) printSummary(state);
    state.console.flush();
    return exitCode;
}

}  // namespace fenwaro
