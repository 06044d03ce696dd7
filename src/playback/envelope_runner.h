#pragma once

// A volume envelope as a note plays it, one output frame at a time, and the
// fadeout that follows key-up. Shared by the voices and by whatever draws an
// envelope, so that a drawing shows what is heard.

#include <cstdint>
#include <limits>
#include <vector>

#include "playback/playback_bank.h"

namespace fenwaro {

// Output frames per fadeout tick (1/50 s).
inline constexpr int fadeTickFrames = 882;

class EnvelopeRunner {
public:
    // Starts a note: the level is 0 (full at once for an envelope that is off).
    void start(const PlaybackEnvelope& envelope, std::uint8_t fadeoutLevel);

    [[nodiscard]] int level() const { return level_; }
    // The fade factor times 127: 127 until the fadeout runs, 0 when it is over.
    [[nodiscard]] int fadeUnits() const { return fadeUnits_; }
    // What the note's samples are multiplied by: the level over 255 times the fade factor.
    [[nodiscard]] float gain() const {
        return static_cast<float>(level_) / 255.0f * static_cast<float>(fadeUnits_) / 127.0f;
    }
    [[nodiscard]] bool isOff() const { return off_; }
    [[nodiscard]] bool keyIsDown() const { return keyDown_; }
    // The point the level is moving toward (attack points first, then release points).
    [[nodiscard]] std::size_t pointIndex() const { return point_; }
    // Nothing more will sound: faded out, run down to 0, or a key-up with the envelope off.
    [[nodiscard]] bool ended() const { return ended_; }

    // Frames for which level and fade stay as they are (at least 1).
    [[nodiscard]] int framesUntilChange() const {
        int n = std::numeric_limits<int>::max();
        if (moving_) n = counter_;
        if (fading_ && fadeCounter_ < n) n = fadeCounter_;
        return n;
    }
    // Moves on by frames, at most framesUntilChange().
    void advance(int frames);
    void keyUp();

private:
    void startPoint();
    // One fade tick: the factor drops, and the next tick is a tick away.
    void stepFade();
    [[nodiscard]] const PlaybackEnvelopePoint& point(std::size_t i) const {
        return i < env_->attack.size() ? env_->attack[i] : env_->release[i - env_->attack.size()];
    }

    const PlaybackEnvelope* env_ = nullptr;
    bool off_ = false;
    bool keyDown_ = true;
    bool ended_ = false;
    int level_ = 0;
    std::size_t point_ = 0;
    bool moving_ = false;
    int target_ = 0;
    int step_ = 0;
    int period_ = 1;
    int counter_ = 0;
    bool fading_ = false;
    int fadeDrop_ = 0;
    int fadeUnits_ = 127;
    int fadeCounter_ = 0;
    std::uint8_t fadeoutLevel_ = 0;
};

}  // namespace fenwaro
