#include "driver/output_files.h"

#include <algorithm>
#include <cctype>

#include "bank/bank_layout.h"
#include "config/config_reader.h"
#include "host/paths.h"
#include "host/stop.h"
#include "host/text.h"
#include "host/utf8.h"
#include "samples/sample_data.h"

namespace fenwaro {

namespace {

// Where the last character begins: a well-formed UTF-8 sequence, or any
// other byte alone (a DOS code page letter, say), counted from the start as
// the Windows name mapping reads the name.
std::size_t lastCharacterStart(const std::string& name) {
    std::size_t start = 0;
    for (std::size_t at = 0; at < name.size(); at += characterLengthAt(std::string_view(name).substr(at))) start = at;
    return start;
}

}  // namespace

std::string shortenedBaseName(const std::string& name) {
    if (name.size() <= 8) return name;
    // The first seven characters and the last, by whole characters, within eight bytes.
    const std::size_t lastStart = lastCharacterStart(name);
    const std::string last = name.substr(lastStart);
    const std::string head = name.substr(0, lastStart);
    std::size_t kept = 0;
    for (int characters = 0; characters < 7 && kept < head.size(); ++characters) {
        const std::size_t next = kept + characterLengthAt(std::string_view(head).substr(kept));
        if (next + last.size() > 8) break;
        kept = next;
    }
    return head.substr(0, kept) + last;
}

std::string datFileName(const std::string& datBaseName, int number) {
    if (number <= 1) return datBaseName + ".dat";
    const char digit = static_cast<char>('0' + number);
    if (datBaseName.empty()) return std::string(1, digit) + ".dat";
    // The last character, a whole UTF-8 sequence where it is one, gives way to the digit.
    const std::size_t lastStart = lastCharacterStart(datBaseName);
    std::string name = datBaseName.substr(0, lastStart);
    // A base name that already ends in this digit would name the first file
    // again; the free digit 1 takes its place.
    const bool endsInDigit = datBaseName.size() - lastStart == 1 && datBaseName.back() == digit;
    name += endsInDigit ? '1' : digit;
    return name + ".dat";
}

namespace {

bool startsWithDrive(const std::string& name) {
    return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])) != 0;
}

}  // namespace

void nameOutputFiles(ConverterState& state) {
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
        name = shortenedBaseName(name);
        state.console.line("NOTE: This program doesn't support long filenames, " + argument + " will");
        state.console.line("      be shortened to " + name + ".fff" + " !");
        state.console.line();
    }
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        state.console.line("WARNING: the bank name " + name +
                           " holds letters outside ASCII: DOS cannot load a bank of that name.");
    }
    state.datBaseName = name;
    state.fffName = name + ".fff";
    state.datName = name + ".dat";

    checkPathFits(state, state.outputDirectory + state.fffName);
    checkPathFits(state, state.outputDirectory + state.datName);
}

void askBeforeReplacingOutputFiles(ConverterState& state) {
    const std::string fffPath = state.outputDirectory + state.fffName;
    const std::string datPath = state.outputDirectory + state.datName;
    const std::string fffHostPath = outputPathOf(state.files, hostPathOf(fffPath), fffPath);
    const std::string datHostPath = outputPathOf(state.files, hostPathOf(datPath), datPath);
    bool replaceAll = false;
    if (isRegularFile(state.files, fffHostPath, fffPath)) {
        if (state.console.askYesNo("File " + fffPath + " already exists, overwrite (y/n) ? ") != Answer::yes)
            stopProgram();
        replaceAll = true;
    }
    if (!replaceAll && isRegularFile(state.files, datHostPath, datPath)) {
        if (state.console.askYesNo("File " + datPath + " already exist, overwrite (y/n) ? ") != Answer::yes) {
            state.iniFile.close();
            stopProgram();
        }
    }
}

bool furtherDatFileExists(ConverterState& state, const std::string& path) {
    return isRegularFile(state.files, outputPathOf(state.files, hostPathOf(path), path), path);
}

void askBeforeReplacingFurtherDatFile(ConverterState& state, const std::string& path,
                                      const std::string& instrumentFileName) {
    if (state.console.askYesNo("File " + path + " already exist, overwrite? [Y/N] ",
                               AnswerRule::endOfInputAfterAnswerEnds) != Answer::yes) {
        state.console.line("Conversion aborted, couldn't convert " + instrumentFileName + " .");
        stopProgram();
    }
}

void createOutputFiles(ConverterState& state) {
    const std::string fffPath = state.outputDirectory + state.fffName;
    const std::string datPath = state.outputDirectory + state.datName;
    const std::string fffHostPath = outputPathOf(state.files, hostPathOf(fffPath), fffPath);
    const std::string datHostPath = outputPathOf(state.files, hostPathOf(datPath), datPath);
    state.fffFile = ByteFile::create(state.files, fffHostPath, fffPath);
    state.datFile = ByteFile::create(state.files, datHostPath, datPath);
}

void stopPastTheLastDatFile(ConverterState& state, int datFileNumber) {
    if (datFileNumber <= 9) return;
    state.console.line("ERROR: Too many dat files!");
    stopProgram();
}

void switchDatFile(ConverterState& state) {
    state.datFile.close();
    stopPastTheLastDatFile(state, state.datFileNumber);
    const std::string name = datFileName(state.datBaseName, state.datFileNumber);
    const std::string path = state.outputDirectory + name;
    const std::string hostPath = outputPathOf(state.files, hostPathOf(path), path);
    // The plan asked before any file was created; a file it did not foresee
    // is still not replaced unasked.
    if (!state.approvedDatPaths.contains(path) && isRegularFile(state.files, hostPath, path))
        askBeforeReplacingFurtherDatFile(state, path, state.instrumentFileName);
    state.datFile = ByteFile::create(state.files, hostPath, path);
    state.datName = name;

    state.console.line();
    state.console.line("Creating: " + state.datName + "...");
    printProgressLine(state);
    writeDatHeader(state);
    startNextSection(state);
}

}  // namespace fenwaro
