/*
 * Keeps one status line on standard error during long renders. The constructor tests once whether
 * descriptor 2 is a terminal; update redraws in place after a carriage return, and clear blanks
 * the line before other text.
 */
#include "play/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "playback/synth.h"

namespace fenwaro {

ProgressLine::ProgressLine(std::int64_t totalFrames, const char* doing)
    : total_(totalFrames), doing_(doing), shown_(::isatty(2) == 1) {}

void ProgressLine::update(std::int64_t frames) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // Nothing shows until two seconds after start_, then at most five redraws a second.
    if (now - start_ < std::chrono::seconds(2) || now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    active_ = true;
    std::fprintf(stderr, "\rfenwaro-play: %s %3d%% (%.0f s of %.0f s)", doing_,
                 static_cast<int>(100 * frames / std::max<std::int64_t>(1, total_)),
                 static_cast<double>(frames) / outputFrameRate, static_cast<double>(total_) / outputFrameRate);
    std::fflush(stderr);
}

void ProgressLine::clear() {
    if (active_) std::fprintf(stderr, "\r%60s\r", "");
    active_ = false;
}

}  // namespace fenwaro
