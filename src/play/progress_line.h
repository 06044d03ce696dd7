#pragma once

// fenwaro-play's progress line on standard error, for a render that takes a
// while: shown on a terminal only, once two seconds have passed, at most
// five times a second.

#include <chrono>
#include <cstdint>

namespace fenwaro {

class ProgressLine {
public:
    // `doing` names the pass ("measuring", "rendering"); frames at 44,100 Hz.
    ProgressLine(std::int64_t totalFrames, const char* doing);
    void update(std::int64_t frames);
    // Clears the line, so that a line after it starts clean.
    void clear();

private:
    std::int64_t total_;
    const char* doing_;
    bool shown_;
    bool active_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace fenwaro
