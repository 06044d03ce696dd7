#include "driver/output_files.h"

#include <cctype>

#include "bank/bank_layout.h"
#include "config/config_reader.h"
#include "host/paths.h"
#include "host/stop.h"
#include "host/text.h"
#include "samples/sample_data.h"

namespace fenwaro {

namespace {

enum class Answer { yes, no, endOfInput };

// One question, asked again for every character that is neither Y nor N.
// With yesNeedsMoreInput, a Y that is the last character of the input is
// taken as the end of input.
Answer ask(ConverterState& state, const std::string& question, bool yesNeedsMoreInput = false) {
    for (;;) {
        state.console.ask(question);
        int c = state.console.readAnswer();
        state.console.line();
        if (c == std::char_traits<char>::eof()) return Answer::endOfInput;
        if (c == 'N' || c == 'n') return Answer::no;
        if (c == 'Y' || c == 'y') {
            return yesNeedsMoreInput && state.console.inputAtEnd() ? Answer::endOfInput : Answer::yes;
        }
    }
}

}  // namespace

std::string datFileName(const std::string& datBaseName, int number) {
    if (number <= 1) return datBaseName + ".dat";
    const char digit = static_cast<char>('0' + number);
    if (datBaseName.empty()) return std::string(1, digit) + ".dat";
    std::string name = datBaseName;
    // A base name that already ends in this digit would name the first file
    // again; the free digit 1 takes its place.
    name.back() = name.back() == digit ? '1' : digit;
    return name + ".dat";
}

namespace {

bool startsWithDrive(const std::string& name) {
    return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])) != 0;
}

}  // namespace

void createOutputFiles(ConverterState& state) {
    const std::string& argument = state.arguments[1];
    std::string name = argument;
    while (!name.empty() && isDosSeparator(name.back())) name.pop_back();
    std::size_t lastSeparator = name.find_last_of("\\/");
    // A drive prefix right before the name ("D:bank") belongs to the directory,
    // not to the name written into the bank.
    if (lastSeparator == std::string::npos && startsWithDrive(name)) lastSeparator = 1;
    if (lastSeparator == std::string::npos) {
        state.outputDirectory.clear();
    } else {
        state.outputDirectory = name.substr(0, lastSeparator + 1);
        name.erase(0, lastSeparator + 1);
    }
    if (std::size_t dot = name.find('.'); dot != std::string::npos) name.erase(dot);
    if (name.size() > 8) {
        name = name.substr(0, 7) + name.back();
        state.console.line("NOTE: This program doesn't support long filenames, " + argument + " will");
        state.console.line("      be shortened to " + name + ".fff" + " !");
        state.console.line();
    }
    state.datBaseName = name;
    state.fffName = name + ".fff";
    state.datName = name + ".dat";

    const std::string fffPath = state.outputDirectory + state.fffName;
    const std::string datPath = state.outputDirectory + state.datName;
    checkPathFits(state, fffPath);
    checkPathFits(state, datPath);
    const std::string fffHostPath = outputPathOf(state.files, hostPathOf(fffPath), fffPath);
    const std::string datHostPath = outputPathOf(state.files, hostPathOf(datPath), datPath);

    // Every question is asked before either file is created, so that a "no"
    // leaves every file as it was.
    bool replaceAll = false;
    if (isRegularFile(state.files, fffHostPath, fffPath)) {
        if (ask(state, "File " + fffPath + " already exists, overwrite (y/n) ? ") != Answer::yes) stopProgram();
        replaceAll = true;
    }
    if (!replaceAll && isRegularFile(state.files, datHostPath, datPath)) {
        if (ask(state, "File " + datPath + " already exist, overwrite (y/n) ? ") != Answer::yes) {
            state.iniFile.close();
            stopProgram();
        }
    }
    state.fffFile = ByteFile::create(state.files, fffHostPath, fffPath);
    state.datFile = ByteFile::create(state.files, datHostPath, datPath);
}

void switchDatFile(ConverterState& state) {
    state.datFile.close();
    if (state.datFileNumber > 9) {
        state.console.line("ERROR: Too many dat files!");
        stopProgram();
    }
    const std::string name = datFileName(state.datBaseName, state.datFileNumber);
    const std::string path = state.outputDirectory + name;
    const std::string hostPath = outputPathOf(state.files, hostPathOf(path), path);
    if (isRegularFile(state.files, hostPath, path)) {
        if (ask(state, "File " + path + " already exist, overwrite? [Y/N] ", true) != Answer::yes) {
            state.console.line("Conversion aborted, couldn't convert " + state.instrumentFileName + " .");
            stopProgram();
        }
    }
    state.datFile = ByteFile::create(state.files, hostPath, path);
    state.datName = name;

    state.console.line();
    state.console.line("Creating: " + state.datName + "...");
    printProgressLine(state);
    writeDatHeader(state);
    startNextSection(state);
}

}  // namespace fenwaro
