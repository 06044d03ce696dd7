#pragma once

// A SoundFont imported by fenwaro-import and converted by fenwaro, its notes
// played one at a time by fenwaro-play and by FluidSynth from the same MIDI
// file, and each pair of renders measured the same way: the pitch of the
// note and its level, the level taken against each renderer's own program 1
// key 60 so that the balance between programs counts.

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "signal_measure.h"
#include "test_support.h"
#include "xibuild/xi_builder.h"

namespace testing_support {

struct FluidNote {
    int program = 1;  // 1 to 128, as the bank numbers them
    int key = 60;
    bool drum = false;  // played on MIDI channel 10
};

// What was measured of one note.
struct FluidResult {
    FluidNote note;
    bool pitched = false;  // FluidSynth's render has a pitch that can be compared
    double fluidHz = 0;
    double oursHz = 0;
    double fluidDb = 0;  // relative to the renderer's program 1 key 60
    double oursDb = 0;
    // A key that sounds nothing in FluidSynth, 100 dB or more below its program
    // 1 key 60 (a key no zone covers, which the bank gives the nearest key's
    // sample): no level to compare.
    [[nodiscard]] bool fluidSilent() const { return fluidDb <= -100; }
    [[nodiscard]] double cents() const { return pitched ? centsBetween(oursHz, fluidHz) : 0; }
    [[nodiscard]] double levelDifference() const { return oursDb - fluidDb; }
};

// The path of `fluidsynth` on the search path, if there is one.
inline std::optional<std::string> fluidSynthProgram() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / "fluidsynth";
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    }
    return std::nullopt;
}

// Interleaved stereo frames of a WAV file, read with libsndfile.
inline std::vector<float> readStereo(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) throw std::runtime_error("libsndfile cannot read " + path);
    if (info.channels != 2 || info.samplerate != 44100) {
        sf_close(f);
        throw std::runtime_error(path + " is not 44,100 Hz stereo");
    }
    std::vector<float> samples(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    return samples;
}

// A format 0 MIDI file of one note at velocity 100, held half a second:
// 480 ticks a quarter note at 120 beats a minute, so 960 ticks a second.
inline Bytes oneNoteSong(const FluidNote& n) {
    const int channel = n.drum ? 9 : 0;
    const Bytes track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 500,000 us a quarter note
                         0x00, static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(n.drum ? 0 : n.program - 1),
                         0x00, static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(n.key), 100,
                         0x83, 0x60, static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(n.key), 0,  // 480
                         0x60, 0xFF, 0x2F, 0x00};
    // The header (format 0, one track, 480 ticks a quarter note) and the track's id and length.
    const char head[] = "MThd\0\0\0\x06\0\0\0\x01\x01\xE0MTrk\0\0\0";
    Bytes song(head, head + sizeof head - 1);
    song.push_back(static_cast<std::uint8_t>(track.size()));
    for (const std::uint8_t b : track) song.push_back(b);
    return song;
}

// The measures of one render: the note's sustained part, 50 ms to 300 ms after key-down.
inline constexpr std::size_t measureFrom = 2205;
inline constexpr std::size_t measureTo = 13230;
inline constexpr std::size_t measureMiddle = (measureFrom + measureTo) / 2;

inline std::vector<float> monoOf(const std::vector<float>& stereo) {
    std::vector<float> out(stereo.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i] + stereo[2 * i + 1];
    return out;
}

inline double nominalHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

// The note's fundamental as FluidSynth's render gives it, and which harmonic
// it was read from; none when the render is not a steady pitch. The rule,
// decided on FluidSynth's render alone: of the first 8 harmonics of the key's
// equal-tempered pitch (below 10 kHz), the strongest within a semitone either
// side; it must hold at least a tenth of the render's power in the window
// (not noise), lie inside its search range (not a pitch away from the key), and
// read within 3 cents in the window's two halves (no glide or wide vibrato).
struct ReferencePitch {
    int harmonic = 1;
    double hz = 0;
};

inline std::optional<ReferencePitch> referencePitch(const std::vector<float>& mono, int key) {
    const double nominal = nominalHz(key);
    int harmonic = 0;
    SpectralPeak best;
    for (int h = 1; h <= 8 && h * nominal < 10000; ++h) {
        const SpectralPeak p = spectralPeakNear(mono, measureFrom, measureTo, h * nominal, 100);
        if (p.amplitude > best.amplitude) {
            best = p;
            harmonic = h;
        }
    }
    if (harmonic == 0) return std::nullopt;
    double power = 0;
    for (std::size_t i = measureFrom; i < measureTo; ++i) power += static_cast<double>(mono[i]) * mono[i];
    power /= static_cast<double>(measureTo - measureFrom);
    if (best.amplitude * best.amplitude / 2 < 0.1 * power) return std::nullopt;
    if (std::fabs(centsBetween(best.hz, harmonic * nominal)) > 99) return std::nullopt;
    const double first = spectralPeakNear(mono, measureFrom, measureMiddle, best.hz, 30).hz;
    const double second = spectralPeakNear(mono, measureMiddle, measureTo, best.hz, 30).hz;
    if (std::fabs(centsBetween(first, second)) > 3) return std::nullopt;
    return ReferencePitch{harmonic, best.hz / harmonic};
}

// fenwaro's pitch, read from the same harmonic as FluidSynth's.
inline double pitchAtHarmonic(const std::vector<float>& mono, int key, int harmonic) {
    return spectralPeakNear(mono, measureFrom, measureTo, harmonic * nominalHz(key), 100).hz / harmonic;
}

// The level of both channels together over the window, in dB.
inline double levelOf(const std::vector<float>& stereo) { return rmsDb(stereo, 2 * measureFrom, 2 * measureTo); }

// The font imported into a temporary directory and converted, ready to play notes from.
class FluidComparison {
public:
    FluidComparison(std::string font, std::string fluidsynth) : font_(std::move(font)), fluidsynth_(std::move(fluidsynth)) {}

    // Imports and converts the font, with the importer's `options` (--fit 8M); "" when done, else what failed.
    [[nodiscard]] std::string prepare(std::vector<std::string> options = {}) {
        options.insert(options.end(), {font_, "out"});
        const RunResult imported = runProgram(FENWARO_IMPORT_BINARY, dir_.path(), options);
        if (imported.exitCode != 0) return "fenwaro-import: " + imported.output;
        std::string ini;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "out"))
            if (e.path().extension() == ".ini") ini = "out/" + e.path().filename().string();
        const RunResult converted = runFenwaro(dir_.path(), {ini, "bank"});
        if (converted.exitCode != 0) return "fenwaro: " + converted.output;
        return {};
    }

    // Both renders of one note; throws when a renderer fails.
    struct Renders {
        std::vector<float> fluid;
        std::vector<float> ours;
    };
    Renders render(const FluidNote& n) {
        xibuild::writeFile(dir_ / "song.mid", oneNoteSong(n));
        const RunResult f = runProgram(fluidsynth_, dir_.path(),
                                       {"-ni", "-R", "0", "-C", "0", "-g", "0.5", "-T", "wav", "-O", "float", "-F",
                                        "fluid.wav", "-r", "44100", font_, "song.mid"});
        if (f.exitCode != 0) throw std::runtime_error("fluidsynth failed: " + f.output);
        const RunResult o = runProgram(FENWARO_PLAY_BINARY, dir_.path(),
                                       {"bank.fff", "ours.wav", "--midi", "song.mid", "--release", "0.2", "--gain", "0",
                                        "--float"});
        if (o.exitCode != 0) throw std::runtime_error("fenwaro-play failed: " + o.output);
        Renders r{readStereo(dir_ / "fluid.wav"), readStereo(dir_ / "ours.wav")};
        for (std::vector<float>* v : {&r.fluid, &r.ours})
            if (v->size() < 2 * measureTo) v->resize(2 * measureTo);
        return r;
    }

    // Each note measured, levels against program 1 key 60.
    std::vector<FluidResult> compare(const std::vector<FluidNote>& notes) {
        const Renders reference = render({1, 60, false});
        const double fluidReference = levelOf(reference.fluid);
        const double oursReference = levelOf(reference.ours);
        std::vector<FluidResult> out;
        for (const FluidNote& n : notes) {
            const Renders r = render(n);
            FluidResult m;
            m.note = n;
            m.fluidDb = levelOf(r.fluid) - fluidReference;
            m.oursDb = levelOf(r.ours) - oursReference;
            const std::vector<float> fluidMono = monoOf(r.fluid);
            if (const auto pitch = referencePitch(fluidMono, n.key)) {
                m.pitched = true;
                m.fluidHz = pitch->hz;
                m.oursHz = pitchAtHarmonic(monoOf(r.ours), n.key, pitch->harmonic);
            }
            out.push_back(m);
        }
        return out;
    }

private:
    TempDir dir_;
    std::string font_;
    std::string fluidsynth_;
};

// A fixed selection of notes over the programs and keys 36 to 96, the same on every machine.
inline std::vector<FluidNote> sampledNotes(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);  // its sequence is fixed by the standard; the distributions' are not
    std::vector<FluidNote> notes;
    while (notes.size() < count) {
        const FluidNote n{static_cast<int>(1 + random() % 128), static_cast<int>(36 + random() % 61), false};
        if (std::none_of(notes.begin(), notes.end(),
                         [&n](const FluidNote& o) { return o.program == n.program && o.key == n.key; }))
            notes.push_back(n);
    }
    return notes;
}

// The General MIDI sound effects (programs 121 to 128) are noises, not notes:
// left out of the pitch figure whatever their render reads.
inline bool soundEffect(const FluidNote& n) { return !n.drum && n.program >= 121; }

struct FluidFigures {
    std::size_t notes = 0;
    std::size_t levelled = 0;  // those that sound in FluidSynth
    std::size_t pitched = 0;
    std::size_t within2Cents = 0;
    double worstCents = 0;
    std::size_t within3Db = 0;
    std::size_t within6Db = 0;
};

inline FluidFigures figuresOf(const std::vector<FluidResult>& results) {
    FluidFigures f;
    for (const FluidResult& r : results) {
        ++f.notes;
        if (r.pitched && !soundEffect(r.note)) {
            ++f.pitched;
            if (std::fabs(r.cents()) <= 2) ++f.within2Cents;
            f.worstCents = std::max(f.worstCents, std::fabs(r.cents()));
        }
        if (r.fluidSilent()) continue;
        ++f.levelled;
        if (std::fabs(r.levelDifference()) <= 3) ++f.within3Db;
        if (std::fabs(r.levelDifference()) <= 6) ++f.within6Db;
    }
    return f;
}

inline std::string figuresText(const FluidFigures& f) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "%zu notes; pitch on %zu: %zu within 2 cents (%.1f %%), worst %.2f cents; level on %zu: %zu within 3 dB "
                  "(%.1f %%), %zu within 6 dB (%.1f %%)",
                  f.notes, f.pitched, f.within2Cents, f.pitched ? 100.0 * f.within2Cents / f.pitched : 0.0, f.worstCents,
                  f.levelled, f.within3Db, f.levelled ? 100.0 * f.within3Db / f.levelled : 0.0, f.within6Db,
                  f.levelled ? 100.0 * f.within6Db / f.levelled : 0.0);
    return text;
}

// Every note, one line each.
inline std::string resultTable(const std::vector<FluidResult>& results) {
    std::string out = "program key   FluidSynth Hz    fenwaro Hz    cents   FluidSynth dB  fenwaro dB     dB\n";
    for (const FluidResult& r : results) {
        char line[200];
        const std::string program = r.note.drum ? "drum" : std::to_string(r.note.program);
        if (r.pitched)
            std::snprintf(line, sizeof line, "%7s %3d %15.3f %13.3f %8.2f%s %14.2f %11.2f %6.2f\n", program.c_str(),
                          r.note.key, r.fluidHz, r.oursHz, r.cents(), soundEffect(r.note) ? "*" : " ", r.fluidDb,
                          r.oursDb, r.levelDifference());
        else
            std::snprintf(line, sizeof line, "%7s %3d %15s %13s %8s  %14.2f %11.2f %6.2f\n", program.c_str(), r.note.key,
                          "-", "-", "-", r.fluidDb, r.oursDb, r.levelDifference());
        out += line;
    }
    out += "(- no steady pitch in FluidSynth's render; * a sound effect, left out of the pitch figure; a FluidSynth level of\n"
           " -100 dB or less is silence, left out of the level figure)\n";
    return out;
}

}  // namespace testing_support
