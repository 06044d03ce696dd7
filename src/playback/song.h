#pragma once

// Songs and notes rendered by the synth: channel messages at their times,
// to memory in one piece, or piece by piece for a long render.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/midi_file.h"
#include "playback/playback_bank.h"
#include "playback/synth.h"

namespace fenwaro {

// The output frame an event at that time falls on.
[[nodiscard]] std::int64_t frameAt(double seconds);

class SongRenderer {
public:
    // Messages in time order; the render ends at endSeconds. The bank must
    // outlive the renderer.
    SongRenderer(const PlaybackBank& bank, std::vector<MidiMessage> messages, double endSeconds, double gainDb = 0,
                 Synth::Notices notices = Synth::Notices::kept);

    // For settings before the first frame (a program chosen by index).
    [[nodiscard]] Synth& synth() { return synth_; }
    [[nodiscard]] std::int64_t totalFrames() const { return totalFrames_; }
    [[nodiscard]] std::int64_t renderedFrames() const { return frame_; }
    [[nodiscard]] bool finished() const { return frame_ >= totalFrames_; }

    // The next frames, interleaved stereo: at most `frames`, fewer at the end.
    // Returns how many were written.
    std::size_t render(float* out, std::size_t frames);

private:
    Synth synth_;
    std::vector<MidiMessage> messages_;
    std::size_t next_ = 0;
    std::int64_t frame_ = 0;
    std::int64_t totalFrames_ = 0;
};

// The loudest gain in whole tenths of a dB at which a render whose mix
// peaked at `peak` (over full scale, as Synth::peak gives it) when played at
// gainDb stays within full scale; gainDb itself for a silent render.
[[nodiscard]] double gainWithinFullScale(double peak, double gainDb);

// What a render to memory gives.
struct Rendering {
    std::vector<float> samples;  // interleaved left, right
    std::uint64_t clippedSamples = 0;
    double peak = 0;  // as Synth::peak gives it
    std::vector<std::string> notices;
    [[nodiscard]] std::size_t frames() const { return samples.size() / 2; }
};

// A program that a song asks for and the bank lacks, as the synth meets it:
// by a program change, or by a note on a channel still on it (every channel
// starts on program 1); in a bank with drum keys, by a note on channel 10.
struct MissingProgram {
    int number = 0;              // 1 to 128, or 129 + k for drum key k
    std::vector<int> channels;   // 1 to 16, in order
    double firstSeconds = 0;     // the first message that asks for it
};

// The programs of the song's messages (in time order) that the bank lacks,
// in the order the song first asks for them.
[[nodiscard]] std::vector<MissingProgram> missingPrograms(const PlaybackBank& bank, const std::vector<MidiMessage>& messages);

// Where a render ends: a song at its last event (of any kind) and then
// releaseSeconds more; keys of keySequence when the last one's release is over.
[[nodiscard]] double songEndSeconds(const MidiSong& song, double releaseSeconds);
[[nodiscard]] double keySequenceEndSeconds(std::size_t keyCount, double holdSeconds, double releaseSeconds);

// A song to its last event, then releaseSeconds more. Every channel starts on program 1.
[[nodiscard]] Rendering renderSong(const PlaybackBank& bank, const MidiSong& song, double releaseSeconds,
                                   double gainDb = 0);

// Channel 1 plays the keys one after another, each held for holdSeconds and
// then let go for releaseSeconds.
[[nodiscard]] std::vector<MidiMessage> keySequence(const std::vector<int>& keys, int velocity, double holdSeconds,
                                                   double releaseSeconds);

// The keys of keySequence on the program at that index of the bank.
[[nodiscard]] Rendering renderKeys(const PlaybackBank& bank, std::size_t programIndex, const std::vector<int>& keys,
                                   int velocity, double holdSeconds, double releaseSeconds, double gainDb = 0);

// One note of the program at that index: held, then released; stereo frames.
[[nodiscard]] std::vector<float> renderNote(const PlaybackBank& bank, std::size_t programIndex, int key, int velocity,
                                            double holdSeconds, double releaseSeconds);

}  // namespace fenwaro
