#include "config/config_reader.h"

#include <cstdint>
#include <string>

#include "host/paths.h"
#include "host/stop.h"
#include "host/text.h"

namespace fenwaro {

namespace {

constexpr int carriageReturn = 13;
constexpr int tab = 9;
constexpr int lineFeed = 10;
constexpr int endOfFileMark = 26;

bool isBlank(int c) { return c >= 0 && c <= 32 && c != endOfFileMark; }
bool endsFile(int c) { return c == TextFile::endOfFile || c == endOfFileMark; }
bool endsLine(int c) { return endsFile(c) || c == carriageReturn || c == lineFeed; }

[[noreturn]] void failIniFile(ConverterState& state, const std::string& what) {
    state.console.line("ERROR: ini file " + state.arguments[0] + ": " + what + ", check ini file!");
    stopProgram();
}

void passOverThroughEquals(ConverterState& state, const char* valueName) {
    for (;;) {
        int c = state.iniFile.get();
        if (endsFile(c)) failIniFile(state, std::string("the file ends before the \"=\" of the ") + valueName);
        if (c == '=') return;
    }
}

// The rest of the line (at most 255 characters kept), then the rest of the
// line and its line end passed over. A line feed alone also ends a line.
std::string readRestOfLine(TextFile& file, bool* cut = nullptr) {
    std::string text;
    if (cut) *cut = false;
    while (!endsLine(file.peek())) {
        int c = file.get();
        if (text.size() < maxTextLength)
            text += static_cast<char>(c);
        else if (cut)
            *cut = true;
    }
    if (file.peek() == carriageReturn) {
        file.get();
        if (file.peek() == lineFeed) file.get();
    } else if (file.peek() == lineFeed) {
        file.get();
    }
    return text;
}

// The characters above code 32, from the next one on; the character that
// ends them stays unread.
std::string readToken(TextFile& file) {
    std::string token;
    while (file.peek() > 32) token += static_cast<char>(file.get());
    return token;
}

// The token read as a whole number from `from` on, an optional sign first.
std::int64_t wholeNumberOf(ConverterState& state, const std::string& token, std::size_t from, const char* valueName) {
    std::size_t i = from;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    if (i == token.size()) failIniFile(state, std::string(valueName) + " \"" + token + "\" is not a whole number");
    std::int64_t value = 0;
    for (; i < token.size(); ++i) {
        char c = token[i];
        if (c < '0' || c > '9')
            failIniFile(state, std::string(valueName) + " \"" + token + "\" is not a whole number");
        // Any number this large is out of range whatever its exact value.
        if (value < 1'000'000'000'000) value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Blanks are passed over, then the characters above code 32 form the number;
// the character that ends it stays unread. No characters at all read as 0.
std::int64_t readWholeNumber(ConverterState& state, const char* valueName) {
    TextFile& file = state.iniFile;
    while (isBlank(file.peek())) file.get();
    const std::string token = readToken(file);
    if (token.empty()) return 0;
    return wholeNumberOf(state, token, 0, valueName);
}

// An instrument line's program, 0-based: 1 to 128 as programs 0 to 127, or a
// drum key k, written "K36" or "k36", as program 128 + k, where the players
// that play drums find it. A line that is neither stops the run as before
// drum keys were known, with the same message.
struct LineProgram {
    std::uint8_t value = 0;
    std::string name;    // "program 5", "drum key 36", for messages
    std::string number;  // "program number 5", "drum key 36"
};

LineProgram readLineProgram(ConverterState& state) {
    TextFile& file = state.iniFile;
    while (isBlank(file.peek())) file.get();
    const std::string token = readToken(file);
    if (!token.empty() && (token[0] == 'K' || token[0] == 'k')) {
        const std::int64_t key = wholeNumberOf(state, token, 1, "program number");
        if (key < 0 || key > 127) {
            state.console.line("ERROR: drum key out of range, check ini file!");
            stopProgram();
        }
        const std::string name = "drum key " + std::to_string(key);
        return {static_cast<std::uint8_t>(128 + key), name, name};
    }
    const std::int64_t program = token.empty() ? 0 : wholeNumberOf(state, token, 0, "program number");
    if (program < 1 || program > 128) {
        state.console.line("ERROR: progchange number out of range, check ini file!");
        stopProgram();
    }
    return {static_cast<std::uint8_t>(program - 1), "program " + std::to_string(program),
            "program number " + std::to_string(program)};
}

// Nothing but blanks may follow the MIDI bank number on its line.
void checkRestOfBankLine(ConverterState& state) {
    std::size_t ahead = 0;
    while (!endsLine(state.iniFile.peekAt(ahead)) && isBlank(state.iniFile.peekAt(ahead))) ++ahead;
    if (endsLine(state.iniFile.peekAt(ahead))) return;
    std::string rest;
    for (int c; !endsLine(c = state.iniFile.peekAt(ahead)) && rest.size() < 20; ++ahead)
        rest += static_cast<char>(c);
    failIniFile(state, "unexpected text \"" + rest + "\" after the MIDI bank number");
}

}  // namespace

void readConfigurationHeader(ConverterState& state) {
    passOverThroughEquals(state, "bank text");
    state.bankText = readRestOfLine(state.iniFile);

    passOverThroughEquals(state, "sample directory");
    bool cut = false;
    std::string directory = readRestOfLine(state.iniFile, &cut);
    const std::size_t space = directory.find(' ');
    cut = cut && space == std::string::npos;  // only a comment after the space was cut
    directory = directory.substr(0, space);
    // An empty value is the current directory: a separator would make it the root.
    if (!directory.empty() && !isDosSeparator(directory.back())) directory += '\\';
    if (cut || directory.size() > maxTextLength)
        failIniFile(state, "the sample directory is longer than 255 characters");
    state.sampleDirectory = directory;

    passOverThroughEquals(state, "MIDI bank number");
    std::int64_t bank = readWholeNumber(state, "MIDI bank number");
    if (bank < 1 || bank > 256) {
        state.console.line("ERROR: Midibank number out of range (1-256), check ini file!");
        stopProgram();
    }
    checkRestOfBankLine(state);
    state.bankNumber = static_cast<std::uint8_t>(bank - 1);
}

bool readInstrumentLine(ConverterState& state, std::size_t readAhead) {
    const LineProgram program = readLineProgram(state);
    state.programNumber = program.value;

    // Exactly one space separates the number from the name, on the number's
    // own line: a line without it must not take the next line's name, and
    // nothing else may stand in its place.
    const int c = state.iniFile.peek();
    const std::string& number = program.number;
    if (endsFile(c)) failIniFile(state, "the file ends before the space after " + number);
    if (endsLine(c)) failIniFile(state, "no space and file name after " + number);
    if (c == tab) failIniFile(state, "a tab after " + number + " where one space belongs");
    if (c != ' ')
        failIniFile(state, "the character code " + std::to_string(c) + " after " + number + " where one space belongs");
    state.iniFile.get();
    bool cut = false;
    state.instrumentFileName = readRestOfLine(state.iniFile, &cut);
    if (cut) failIniFile(state, "the file name of " + program.name + " is longer than 255 characters");

    const std::string path = state.sampleDirectory + state.instrumentFileName;
    checkPathFits(state, path);
    // Two lines of one program would write two programs with the same ids.
    if (state.programsUsed.test(state.programNumber)) {
        state.console.line("ERROR: " + program.name + " is already taken by an earlier line");
        state.console.line("       File: " + state.instrumentFileName + " won't be converted!");
        ++state.linesWithTakenProgram;
        return false;
    }
    const std::string hostPath = findInputPath(state.files, hostPathOf(path), path);
    if (isRegularFile(state.files, hostPath, path)) {
        state.xiFile = ByteFile::openForReading(state.files, hostPath, path);
        state.xiFile.enableReadAhead(readAhead);
        state.programsUsed.set(state.programNumber);
        printProgressLine(state);
        return true;
    }
    state.console.line("ERROR: can't find file " + path);
    state.console.line("       Check path and instrument names in ini-file");
    state.console.line("       File: " + state.instrumentFileName + " won't be converted!");
    ++state.linesWithMissingFile;
    return false;
}

void checkPathFits(ConverterState& state, const std::string& path) {
    if (path.size() <= maxTextLength) return;
    state.console.line("ERROR: The path " + path + " is longer than 255 characters!");
    stopProgram();
}

bool passBlanksAndTestEnd(TextFile& iniFile) {
    while (isBlank(iniFile.peek())) iniFile.get();
    return endsFile(iniFile.peek());
}

void printProgressLine(ConverterState& state) {
    const bool drum = state.programNumber >= 128;
    state.console.line("   " + rightAligned(state.instrumentFileName, 11) + (drum ? " ----->  DrumKey:" : " ----->  MidiPrg:") +
                       rightAligned(std::to_string(drum ? state.programNumber - 128 : state.programNumber + 1), 3));
}

}  // namespace fenwaro
