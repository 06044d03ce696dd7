#pragma once

#include <string>

namespace fenwaro {

// Every way the program ends before its normal finish unwinds to main as a
// Stop: a stop the program decides after printing its own lines, or a
// failure that carries the one line main prints.
class Stop {
public:
    explicit Stop(int exitCode, std::string message = {})
        : exitCode_(exitCode), message_(std::move(message)) {}

    int exitCode() const { return exitCode_; }
    const std::string& message() const { return message_; }

private:
    int exitCode_;
    std::string message_;
};

// Exit codes, documented in the README.
inline constexpr int exitFinished = 0;  // a finished bank, or the usage text asked for
inline constexpr int exitFileOperationFailed = 1;
inline constexpr int exitUnsupportedInput = 2;
inline constexpr int exitStoppedWithoutBank = 3;
// A finished bank without some of its instrument lines (a missing XI file, a
// program already taken): a script must not take it for the whole bank.
inline constexpr int exitSkippedInstruments = 4;

// The program's own decision to end without a finished bank, after its
// message lines were printed: so a script can tell it from a finished bank.
[[noreturn]] inline void stopProgram() { throw Stop(exitStoppedWithoutBank); }

// The usage text was asked for: nothing failed.
[[noreturn]] inline void finishProgram() { throw Stop(exitFinished); }

// A file operation failed: one line naming the operation, the path and the reason.
[[noreturn]] inline void failFileOperation(const std::string& operation, const std::string& path,
                                           const std::string& reason) {
    throw Stop(exitFileOperationFailed, "ERROR: " + operation + " failed: " + path + ": " + reason);
}

// Input data that the bank format cannot carry.
[[noreturn]] inline void failUnsupportedInput(const std::string& message) {
    throw Stop(exitUnsupportedInput, message);
}

}  // namespace fenwaro
