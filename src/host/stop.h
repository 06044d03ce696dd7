#pragma once

#include <string>

namespace fenwaro {

// Every way the program ends before its normal finish unwinds to main as a
// Stop. Exit code 0 is a stop the program decides after printing its own
// lines; a non-zero code carries the one line that main prints.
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
inline constexpr int exitFileOperationFailed = 1;
inline constexpr int exitUnsupportedInput = 2;

// The program's own decision to end, after its message lines were printed.
[[noreturn]] inline void stopProgram() { throw Stop(0); }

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
