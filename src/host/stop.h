#pragma once

#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace fenwaro {

// The one way a program ends before its normal finish: a stop the program
// decides after printing its own lines, or a failure that carries the lines
// main prints. It unwinds to the program's top function, which turns it into
// the exit code; a normal finish, the usage and version text among them,
// returns instead.
class Stop {
public:
    explicit Stop(int exitCode, std::string message = {}) : exitCode_(exitCode), message_(std::move(message)) {}

    [[nodiscard]] int exitCode() const { return exitCode_; }
    [[nodiscard]] const std::string& message() const { return message_; }

private:
    int exitCode_;
    std::string message_;
};

// Exit codes, one table for every program, documented in doc/using.md, each
// manual page and each program's --help: a script acts on a code without
// knowing which program gave it.
inline constexpr int exitFinished = 0;  // done: the result is whole, or the usage or version text asked for
inline constexpr int exitFileOperationFailed = 1;  // one line names the operation, the file and the reason
inline constexpr int exitUnsupportedInput = 2;     // an input the program cannot use, named on one line
inline constexpr int exitStoppedWithoutResult = 3;  // the program ended without a result after saying why
// A result that lacks part of its input: the converter's finished bank
// without some of its instrument lines (a missing XI file, a program already
// taken), the importer's instruments of a module cut short. A script must not
// take it for the whole.
inline constexpr int exitSkippedInstruments = 4;
// The bank read is damaged: the inspector's finding, the player's refusal.
inline constexpr int exitBankDamaged = 5;

// The program's own decision to end without a result, after its message
// lines were printed: so a script can tell it from a finished one.
[[noreturn]] inline void stopProgram() { throw Stop(exitStoppedWithoutResult); }

// A file operation failed: one line naming the operation, the path and the reason.
[[noreturn]] inline void failFileOperation(const std::string& operation, const std::string& path,
                                           const std::string& reason) {
    throw Stop(exitFileOperationFailed, "ERROR: " + operation + " failed: " + path + ": " + reason);
}

// Input data that the program cannot use.
[[noreturn]] inline void failUnsupportedInput(const std::string& message) {
    throw Stop(exitUnsupportedInput, message);
}

// How a program's body ended: its exit code, and the lines it leaves to the
// caller to print (empty for a finish or a stop that printed its own).
struct Ending {
    int exitCode = exitFinished;
    std::string message;
};

// Runs a program's body, which returns its exit code: the one place where a
// Stop becomes an exit code. Memory running out ends the run like a stop,
// with a line that says so.
template <class Body>
[[nodiscard]] Ending endingOf(Body&& body) {
    try {
        return Ending{std::forward<Body>(body)(), {}};
    } catch (const Stop& stop) {
        return Ending{stop.exitCode(), stop.message()};
    } catch (const std::bad_alloc&) {
        return Ending{exitStoppedWithoutResult, "out of memory"};
    }
}

// The lines that fenwaro-dump, fenwaro-play and fenwaro-import print for a
// stop or failure, on standard error: the first line begins with the
// program's name and no "ERROR: " tag (the converter's, which the shared
// failures carry), as in "fenwaro-play: read failed: a.fff: Is a
// directory"; lines after it (a usage text) stay as they are. Their
// warnings read "<program>: warning: ...".
[[nodiscard]] inline std::string programMessage(std::string_view program, std::string_view message) {
    if (message.starts_with("ERROR: ")) message.remove_prefix(7);
    std::string text = std::string(program) + ": " + std::string(message);
    if (!text.ends_with('\n')) text += '\n';
    return text;
}

}  // namespace fenwaro
