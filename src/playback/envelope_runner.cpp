#include "playback/envelope_runner.h"

#include <algorithm>

#include "format/records.h"

namespace fenwaro {

void EnvelopeRunner::start(const PlaybackEnvelope& envelope, std::uint8_t fadeoutLevel) {
    *this = EnvelopeRunner{};
    env_ = &envelope;
    off_ = envelope.isOff();
    fadeoutLevel_ = fadeoutLevel;
    fadeDrop_ = 2 * fadeoutLevel;
    if (off_) {
        level_ = 255;
        return;
    }
    startPoint();
}

// Starts the point at point_, or waits at the sustain point, or ends the run.
// Points that need no steps (rate 0, or already at their level) are passed at once.
void EnvelopeRunner::startPoint() {
    const std::size_t total = env_->attack.size() + env_->release.size();
    for (;;) {
        if (point_ == env_->attack.size() && env_->mode == 2 && keyDown_) {
            moving_ = false;
            return;
        }
        if (point_ >= total) {
            moving_ = false;
            if (level_ == 0) ended_ = true;
            return;
        }
        const PlaybackEnvelopePoint& p = point(point_);
        const int target = std::min<int>(p.level, 255);
        const int step = rateStepOf(p.rate);
        if (step == 0 || level_ == target) {
            level_ = target;
            ++point_;
            continue;
        }
        moving_ = true;
        target_ = target;
        step_ = step;
        period_ = rateFramesPerStep(p.rate);
        counter_ = period_;
        return;
    }
}

void EnvelopeRunner::advance(int frames) {
    if (moving_) {
        counter_ -= frames;
        if (counter_ <= 0) {
            level_ = level_ < target_ ? std::min(target_, level_ + step_) : std::max(target_, level_ - step_);
            if (level_ == target_) {
                ++point_;
                startPoint();
            } else {
                counter_ = period_;
            }
        }
    }
    if (fading_) {
        fadeCounter_ -= frames;
        if (fadeCounter_ <= 0) stepFade();
    }
}

void EnvelopeRunner::keyUp() {
    if (!keyDown_) return;
    keyDown_ = false;
    if (off_) {
        ended_ = true;
        return;
    }
    // Waiting at the sustain point: the release points start now. Still
    // moving: the attack runs on and passes the sustain point without waiting.
    if (!moving_ && !ended_) startPoint();
    // The tracker takes the first fade step on the tick that sees the key-up,
    // then one on every tick after it.
    if (fadeDrop_ > 0) {
        fading_ = true;
        stepFade();
    }
}

void EnvelopeRunner::stepFade() {
    fadeUnits_ -= fadeDrop_;
    fadeCounter_ = fadeTickFrames;
    if (fadeUnits_ <= 0) {
        fadeUnits_ = 0;
        fading_ = false;
        ended_ = true;
    }
}

}  // namespace fenwaro
