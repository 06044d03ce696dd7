/*
 * Turns timed MIDI messages into interleaved stereo by driving one Synth. Rendering alternates
 * between applying the messages that are due and producing frames up to the next one, so a change
 * lands on its own frame. SongRenderer keeps its place between calls, so a song can be taken in
 * pieces; the song, key-list and single-note functions run a renderer to its end at once. frameAt
 * is the one conversion from seconds to frames, which keeps the search for missing programs in the
 * same message order as the sound.
 */
#include "playback/song.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace fenwaro {

namespace {

void apply(Synth& synth, const MidiMessage& m) {
    const int channel = m.status & 0x0F;
    switch (m.status & 0xF0) {
    case 0x80:
        synth.noteOff(channel, m.data1 & 0x7F);
        break;
    case 0x90:
        synth.noteOn(channel, m.data1 & 0x7F, m.data2 & 0x7F);
        break;
    case 0xB0:
        synth.controlChange(channel, m.data1 & 0x7F, m.data2 & 0x7F);
        break;
    case 0xC0:
        synth.programChange(channel, m.data1 & 0x7F);
        break;
    case 0xE0:
        // The first data byte holds the low seven bits and the second the high seven: 0 and 64
        // give 8192, the middle of the range.
        synth.pitchBend(channel, (m.data1 & 0x7F) | (m.data2 & 0x7F) << 7);
        break;
    default:
        break;  // pressure and anything else: not played
    }
}

Rendering renderAll(SongRenderer& renderer) {
    Rendering r;
    r.samples.resize(2 * static_cast<std::size_t>(renderer.totalFrames()));
    const std::size_t frames = renderer.render(r.samples.data(), r.frames());
    r.samples.resize(2 * frames);
    // Read after the render, since the count, the peak and the notices build up while the synth
    // plays.
    r.clippedSamples = renderer.synth().clippedSamples();
    r.peak = renderer.synth().peak();
    r.notices = renderer.synth().takeNotices();
    return r;
}

}  // namespace

double gainWithinFullScale(double peak, double gainDb) {
    // Silence, and a NaN peak too, leaves the gain alone: the logarithm below needs a peak above
    // 0.
    if (!(peak > 0)) return gainDb;
    // A thousandth of a dB to spare covers the float rounding of the mix,
    // which changes with the gain by far less.
    const double room = -20.0 * std::log10(peak) - 0.001;
    // Rounds down to a tenth of a dB, so the result never exceeds the room. A peak of 2.0 measured
    // at gain 0 leaves -6.0216 dB and gives -6.1; a peak of 0.5 gives 6.0.
    return gainDb + std::floor(room * 10.0) / 10.0;
}

std::int64_t frameAt(double seconds) {
    // Written this way round so that NaN also becomes frame 0, as negative times do.
    if (!(seconds > 0)) return 0;
    return std::llround(seconds * outputFrameRate);
}

SongRenderer::SongRenderer(const PlaybackBank& bank, std::vector<MidiMessage> messages, double endSeconds, double gainDb,
                           Synth::Notices notices)
    : synth_(bank, gainDb, notices), messages_(std::move(messages)), totalFrames_(frameAt(endSeconds)) {
    // Ordering by frame, not by seconds, leaves messages that round to the same frame in the order
    // given, so a note-off listed before a note-on stays before it.
    std::stable_sort(messages_.begin(), messages_.end(),
                     [](const MidiMessage& a, const MidiMessage& b) { return frameAt(a.seconds) < frameAt(b.seconds); });
}

std::vector<MissingProgram> missingPrograms(const PlaybackBank& bank, const std::vector<MidiMessage>& messages) {
    // The messages in the order the renderer applies them.
    std::vector<const MidiMessage*> ordered;
    ordered.reserve(messages.size());
    for (const MidiMessage& m : messages) ordered.push_back(&m);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const MidiMessage* a, const MidiMessage* b) { return frameAt(a->seconds) < frameAt(b->seconds); });
    std::vector<MissingProgram> missing;
    // Keeps one entry per program, with the time of its first request and its channels sorted
    // without repeats.
    auto note = [&](int program, int channel, double seconds) {
        auto it = std::find_if(missing.begin(), missing.end(), [&](const MissingProgram& p) { return p.number == program; });
        if (it == missing.end()) it = missing.insert(missing.end(), MissingProgram{program, {}, seconds});
        if (std::find(it->channels.begin(), it->channels.end(), channel) == it->channels.end()) {
            it->channels.push_back(channel);
            std::sort(it->channels.begin(), it->channels.end());
        }
    };
    std::array<int, channelCount> programs{};
    // Program numbers count from 1 here, so a channel that plays before any program change asks
    // for program 1.
    programs.fill(1);
    const bool drums = bank.hasDrums();
    for (const MidiMessage* m : ordered) {
        const int channel = m->status & 0x0F;
        const int kind = m->status & 0xF0;
        const bool noteOn = kind == 0x90 && (m->data2 & 0x7F) != 0;
        if (drums && channel == drumChannel) {
            // Each key asks for its drum; a program change asks for nothing.
            const int program = drumProgramNumber(m->data1 & 0x7F);
            if (noteOn && !bank.indexOf(program)) note(program, channel + 1, m->seconds);
            continue;
        }
        if (kind == 0xC0) programs[static_cast<std::size_t>(channel)] = (m->data1 & 0x7F) + 1;
        // A program change counts as a request even if no note follows; a note-on with velocity 0
        // does not.
        const bool asks = kind == 0xC0 || noteOn;
        const int program = programs[static_cast<std::size_t>(channel)];
        if (asks && !bank.indexOf(program)) note(program, channel + 1, m->seconds);
    }
    return missing;
}

std::size_t SongRenderer::render(float* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames && frame_ < totalFrames_) {
        while (next_ < messages_.size() && frameAt(messages_[next_].seconds) <= frame_) apply(synth_, messages_[next_++]);
        std::int64_t until = totalFrames_;
        if (next_ < messages_.size()) until = std::min(until, frameAt(messages_[next_].seconds));
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(until - frame_, static_cast<std::int64_t>(frames - done)));
        synth_.render(out + 2 * done, n);
        done += n;
        frame_ += static_cast<std::int64_t>(n);
    }
    return done;
}

double songEndSeconds(const MidiSong& song, double releaseSeconds) {
    double last = song.lengthSeconds;
    // Looks at every message, as the list need not be in time order and may run past the stated
    // length.
    for (const MidiMessage& m : song.messages) last = std::max(last, m.seconds);
    return last + releaseSeconds;
}

double keySequenceEndSeconds(std::size_t keyCount, double holdSeconds, double releaseSeconds) {
    return static_cast<double>(keyCount) * (holdSeconds + releaseSeconds);
}

Rendering renderSong(const PlaybackBank& bank, const MidiSong& song, double releaseSeconds, double gainDb) {
    SongRenderer renderer(bank, song.messages, songEndSeconds(song, releaseSeconds), gainDb);
    return renderAll(renderer);
}

std::vector<MidiMessage> keySequence(const std::vector<int>& keys, int velocity, double holdSeconds,
                                     double releaseSeconds) {
    std::vector<MidiMessage> messages;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Each key fills a slot of hold plus release: with 1.0 and 0.5 seconds, the third key
        // starts at 3.0 and three keys end at 4.5.
        const double start = static_cast<double>(i) * (holdSeconds + releaseSeconds);
        const auto key = static_cast<std::uint8_t>(keys[i]);
        messages.push_back({start, 0x90, key, static_cast<std::uint8_t>(velocity)});
        messages.push_back({start + holdSeconds, 0x80, key, 0});
    }
    return messages;
}

Rendering renderKeys(const PlaybackBank& bank, std::size_t programIndex, const std::vector<int>& keys, int velocity,
                     double holdSeconds, double releaseSeconds, double gainDb) {
    SongRenderer renderer(bank, keySequence(keys, velocity, holdSeconds, releaseSeconds),
                          keySequenceEndSeconds(keys.size(), holdSeconds, releaseSeconds), gainDb);
    // Must come before the first frame is rendered. The sequence plays on channel 0 and holds no
    // program change, so this choice lasts to the end.
    renderer.synth().selectProgram(0, programIndex);
    return renderAll(renderer);
}

std::vector<float> renderNote(const PlaybackBank& bank, std::size_t programIndex, int key, int velocity,
                              double holdSeconds, double releaseSeconds) {
    return renderKeys(bank, programIndex, {key}, velocity, holdSeconds, releaseSeconds).samples;
}

}  // namespace fenwaro
