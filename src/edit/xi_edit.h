#pragma once

// An XI instrument as the studio's editor changes it: every part of the file
// kept as it came, so that a file written back without a change is the file
// read, and each edit limited to what the tracker itself allows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "playback/playback_bank.h"
#include "xiwrite/xi_writer.h"

namespace fenwaro {

class XiEdit {
public:
    // The parts of `bytes`, or nothing with `failure` saying why: a file that
    // ends inside its headers or its sample data cannot be edited.
    [[nodiscard]] static std::optional<XiEdit> read(std::span<const std::uint8_t> bytes, std::string& failure);

    [[nodiscard]] const XiInstrumentFile& file() const { return file_; }
    [[nodiscard]] std::vector<std::uint8_t> bytes() const { return encodeXiFile(file_); }
    [[nodiscard]] int sampleCount() const { return static_cast<int>(file_.samples.size()); }
    [[nodiscard]] bool is16Bit(int sample) const;
    [[nodiscard]] std::int32_t frames(int sample) const;
    // The sample's values as the tracker plays them, -1 to 1.
    [[nodiscard]] const std::vector<float>& values(int sample) const { return values_.at(static_cast<std::size_t>(sample)); }
    // Frames a second at which `key` plays the sample in the bank the converter makes of the file: its
    // pitchRatio under the player's pitch rule; 0 for a sample without a pitch.
    [[nodiscard]] double playedRate(int sample, int key) const;
    // The frame nearest `frame` where the wave crosses zero (or `frame` itself if it never does).
    [[nodiscard]] std::int32_t zeroCrossingNear(int sample, std::int32_t frame) const;

    // Each edit takes figures in the tracker's units (frames, not bytes) and
    // keeps them in its ranges; false when the sample or point does not exist.
    // A loop's kind is the sample type's bits 0 and 1, in LoopKind's order.
    bool setTuning(int sample, int relativeNote, int finetune);
    bool setLoop(int sample, LoopKind kind, std::int64_t startFrame, std::int64_t lengthFrames);
    bool setEnvelopePoint(int point, int tick, int value);
    void setEnvelope(bool on, bool sustainOn, int sustainPoint);
    void setFadeout(int fadeout);
    bool setSampleOfNote(int note, int sample);

    // The fields the page shows, as a JSON object.
    [[nodiscard]] std::string describe() const;

private:
    XiInstrumentFile file_;
    std::vector<std::vector<float>> values_;
    XiSample* sampleAt(int sample);
};

}  // namespace fenwaro
