// Rendering speed: a 60-second song that keeps all 32 voices busy, rendered
// on one core from a bank built in memory; prints the speed as a multiple of
// real time.
//   render_benchmark [repeats]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "playback/song.h"

namespace {

using namespace fenwaro;

struct Random {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

// Eight programs of four key ranges each: 16-bit waves of 30,000 samples,
// forward loops, bidirectional loops and long one-shot samples, with an
// envelope that attacks, decays to a sustain level and releases, and a fadeout.
PlaybackBank benchBank() {
    PlaybackBank bank;
    Random random{7};
    PlaybackEnvelope envelope;
    envelope.mode = 2;
    envelope.attack = {{0, 63}, {255, 200}, {180, 195}};
    envelope.release = {{0, 194}};
    for (int p = 0; p < 8; ++p) {
        PlaybackProgram program;
        program.number = p + 1;
        program.pan = static_cast<std::uint8_t>(16 * p);
        program.envelopes = {envelope};
        for (int range = 0; range < 4; ++range) {
            auto samples = std::make_shared<std::vector<std::int16_t>>();
            const double period = 20.0 + random.below(80);
            for (int i = 0; i < 30000; ++i) {
                const double x = 2 * 3.14159265358979 * i / period;
                samples->push_back(static_cast<std::int16_t>(9000 * std::sin(x) + 3000 * std::sin(3 * x) + random.below(200)));
            }
            PlaybackWave w;
            w.samples = std::move(samples);
            w.loop = p < 4 ? LoopKind::forward : p < 6 ? LoopKind::bidirectional : LoopKind::none;
            w.loopStart = 16 * 10000;
            w.loopEnd = 16 * 30000;
            w.pitchRatio = 1412722 + random.below(400000) - 200000;
            w.fadeoutLevel = 4;
            w.lowKey = static_cast<std::uint8_t>(range == 0 ? 0 : 32 * range);
            w.highKey = static_cast<std::uint8_t>(range == 3 ? 255 : 32 * range + 31);
            program.waves.push_back(w);
        }
        bank.programs.push_back(std::move(program));
    }
    return bank;
}

// A new note every 40 ms, each held 1.5 s: about 37 notes want to sound at
// any time, so the 32 voices stay full and the oldest give way. Program
// changes, pitch bends and the sustain pedal now and then.
std::vector<MidiMessage> benchSong(double seconds, std::size_t& notes) {
    std::vector<MidiMessage> m;
    Random random{11};
    for (int c = 0; c < 16; ++c) m.push_back({0, static_cast<std::uint8_t>(0xC0 | c), static_cast<std::uint8_t>(c % 8), 0});
    notes = 0;
    for (double t = 0; t < seconds - 1.5; t += 0.04, ++notes) {
        const auto channel = static_cast<std::uint8_t>(random.below(16));
        const auto key = static_cast<std::uint8_t>(36 + random.below(60));
        m.push_back({t, static_cast<std::uint8_t>(0x90 | channel), key, static_cast<std::uint8_t>(60 + random.below(67))});
        m.push_back({t + 1.5, static_cast<std::uint8_t>(0x80 | channel), key, 0});
        if (random.below(20) == 0)
            m.push_back({t, static_cast<std::uint8_t>(0xE0 | channel), 0, static_cast<std::uint8_t>(random.below(128))});
        if (random.below(40) == 0)
            m.push_back({t, static_cast<std::uint8_t>(0xB0 | channel), 64, static_cast<std::uint8_t>(random.below(2) * 127)});
    }
    std::stable_sort(m.begin(), m.end(), [](const MidiMessage& a, const MidiMessage& b) { return a.seconds < b.seconds; });
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double length = 60.0;
    const PlaybackBank bank = benchBank();
    std::size_t notes = 0;
    const std::vector<MidiMessage> song = benchSong(length, notes);

    std::vector<double> times;
    double voiceFrames = 0;
    std::uint64_t clipped = 0;
    std::vector<float> out(2 * 4410);
    for (int r = 0; r < repeats; ++r) {
        SongRenderer renderer(bank, song, length, -12.0);
        double voices = 0;
        int chunks = 0;
        const auto start = std::chrono::steady_clock::now();
        while (!renderer.finished()) {
            renderer.render(out.data(), out.size() / 2);
            voices += renderer.synth().soundingVoices();
            ++chunks;
        }
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        voiceFrames = voices / chunks;
        clipped = renderer.synth().clippedSamples();
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("render: %.0f s song, %zu notes, %.1f voices sounding on average (of 32), %llu samples clipped\n", length,
                notes, voiceFrames, static_cast<unsigned long long>(clipped));
    std::printf("render: %.3f s on one core (median of %d), %.0fx real time\n", median, repeats, length / median);
    return 0;
}
