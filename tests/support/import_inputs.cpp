/*
 * Synthesizes a fixed set of audio inputs and writes them as files into one directory. The small
 * wave functions produce sine data in the number form each target wants, and the song and font
 * builders wrap it in descriptions that the module and SoundFont writers turn into bytes.
 * Recordings go through libsndfile instead, with a short write reported as an exception. All
 * content follows from the constants here, so changing one changes the files that are compared.
 */
#include "import_inputs.h"

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

#include "module_writer.h"
#include "soundfont_writer.h"
#include "xibuild/xi_builder.h"

namespace testing_support {

namespace {

// Signed 8-bit values kept as their two's-complement bytes, ready for deltas8: with period 40 and
// amplitude 100, i = 10 gives 100 and i = 30 gives -100, stored as 156. An amplitude above 127
// would wrap to the other sign.
std::vector<std::uint8_t> wave8(int count, double period, double amplitude) {
    std::vector<std::uint8_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(static_cast<std::uint8_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * i / period))));
    return values;
}

// The 16-bit counterpart of wave8: -24000 is stored as 41536, and the amplitude must stay within
// 32767.
std::vector<std::uint16_t> wave16(int count, double period, double amplitude) {
    std::vector<std::uint16_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(static_cast<std::uint16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * i / period))));
    return values;
}

// Signed values without delta coding, because PlainSample holds plain data and its writers convert
// the sign where a format needs it. Amplitudes stay within 127 here as well.
std::vector<std::int8_t> plain8(int count, double period, double amplitude) {
    std::vector<std::int8_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(static_cast<std::int8_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * i / period))));
    return values;
}

XmModule song() {
    XmModule module;
    module.title = "cross song";
    xibuild::Instrument piano;
    piano.name = "Piano";
    // The last argument is an index into piano.samples, so the order {low, high} set further down
    // decides which sample the lower 48 notes play.
    xibuild::mapNotes(piano, 1, 48, 0);
    xibuild::mapNotes(piano, 49, 96, 1);
    piano.volumeEnvelope = {{0, 0}, {3, 64}, {25, 40}, {90, 0}};
    piano.volumeSustainPoint = 2;
    piano.volumeType = 0x03;
    piano.volumeFadeout = 0x0200;
    piano.vibratoType = 1;
    piano.vibratoDepth = 4;
    piano.vibratoRate = 20;
    xibuild::Sample low;
    low.data = xibuild::deltas8(wave8(600, 40, 100));
    low.loopStart = 200;
    low.loopLength = 400;
    low.type = 0x01;
    low.finetune = -20;
    low.relativeNote = 12;
    low.name = "piano low";
    xibuild::Sample high;
    high.data = xibuild::deltas16(wave16(500, 25, 24000));
    // Loop positions count bytes, as in XM: 500 16-bit values are 1000 bytes, and this loop runs
    // from byte 100 to byte 900, which is frames 50 to 450. Read as frames, it would end beyond
    // the data.
    high.loopStart = 100;
    high.loopLength = 800;
    high.type = 0x12;
    high.finetune = 55;
    high.relativeNote = -3;
    high.name = "piano high";
    piano.samples = {low, high};

    xibuild::Instrument strings;
    strings.name = "Strings!";
    xibuild::mapNotes(strings, 1, 96, 0);
    strings.volumeEnvelope = {{0, 10}, {40, 64}, {200, 30}};
    strings.volumeSustainPoint = 1;
    // In XM's envelope type bits, 0x07 is on, sustain and loop together, where the piano's 0x03
    // leaves the loop out.
    strings.volumeType = 0x07;
    strings.volumeLoopStart = 1;
    strings.volumeLoopEnd = 2;
    strings.panningEnvelope = {{0, 32}, {50, 50}};
    strings.panningType = 0x01;
    xibuild::Sample pad;
    pad.data = xibuild::deltas16(wave16(1000, 100, 12000));
    pad.type = 0x10;
    pad.volume = 40;
    pad.panning = 200;
    strings.samples = {pad};

    xibuild::Instrument empty;  // an instrument without samples, as modules have
    empty.name = "unused";
    module.instruments = {piano, strings, empty};
    return module;
}

// Expects interleaved to hold whole frames, since the division drops a partial last one. A null
// instrument means that no instrument data is set; otherwise it is set before the first frame is
// written, while the header can still take it.
void writeRecording(const std::filesystem::path& path, int format, int channels, const std::vector<double>& interleaved,
                    const SF_INSTRUMENT* instrument) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("libsndfile cannot write " + path.string());
    if (instrument != nullptr)
        sf_command(file, SFC_SET_INSTRUMENT, const_cast<SF_INSTRUMENT*>(instrument), sizeof *instrument);
    const auto frames = static_cast<sf_count_t>(interleaved.size() / static_cast<std::size_t>(channels));
    const sf_count_t written = sf_writef_double(file, interleaved.data(), frames);
    // Closing comes before the length check so that the handle is released on the throwing path
    // too.
    sf_close(file);
    if (written != frames) throw std::runtime_error("libsndfile wrote " + path.string() + " short");
}

// Channel c is shifted by c radians, so the channels of a stereo file differ: frame 0 is 0 on the
// left and about 0.84 times the amplitude on the right. Swapped or merged channels therefore show
// up.
std::vector<double> sine(int frames, int channels, double period, double amplitude) {
    std::vector<double> values;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c)
            values.push_back(amplitude * std::sin(2 * std::numbers::pi * i / period + c));
    }
    return values;
}

// A small General MIDI-like font: two melodic presets of bank 0 (a key split over two looped
// samples; one sample, quieter, without a loop) and a kit of two keys in bank 128.
std::vector<std::uint8_t> fontBytes() {
    SfFont f;
    f.name = "cross font";
    // Appends one sample to the shared frame array and records its absolute positions, the loop
    // covering the last three quarters. "tone" gets 0 to 1000 with its loop from 250; after 46
    // zeros "low" starts at 1046, ends at 1846 and loops from 1246. The order of the calls sets
    // the sample indexes.
    auto add = [&f](const std::string& name, int frames, double period, std::uint32_t rate, int root) {
        const auto start = static_cast<std::uint32_t>(f.frames.size());
        for (int i = 0; i < frames; ++i)
            f.frames.push_back(static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * std::numbers::pi * i / period))));
        for (int i = 0; i < 46; ++i) f.frames.push_back(0);  // the zeros a font puts after each sample
        const auto end = start + static_cast<std::uint32_t>(frames);
        f.samples.push_back({name, start, end, start + static_cast<std::uint32_t>(frames / 4), end, rate,
                             static_cast<std::uint8_t>(root), 0, 0, 1});
    };
    add("tone", 1000, 50, 44100, 72);
    add("low", 800, 100, 22050, 48);
    // A key range packs the lowest key into the low byte and the highest into the high byte:
    // keys(60, 127) is 0x7F3C.
    const auto keys = [](int low, int high) { return SfGenerator{43, static_cast<std::uint16_t>(low | (high << 8))}; };
    const SfGenerator loop{54, 1};
    // Generator 53 names a sample by index and closes its zone, as SoundFont requires; the key
    // range, where there is one, comes first.
    f.instruments = {
        {"Organ", {{{keys(0, 59), loop, {53, 1}}, {}}, {{keys(60, 127), loop, {53, 0}}, {}}}},
        {"Flute", {{{{48, 60}, {53, 0}}, {}}}},
        {"Kit", {{{keys(36, 36), {53, 1}}, {}}, {{keys(38, 38), {53, 0}}, {}}}},
    };
    // Generator 41 picks an entry of f.instruments by index, so reordering those instruments would
    // silently give the presets other sounds.
    f.presets = {
        {"Organ", 0, 0, 0, 0, 0, {{{{41, 0}}, {}}}},
        {"Flute", 5, 0, 0, 0, 0, {{{{41, 1}}, {}}}},
        {"Standard", 0, 128, 0, 0, 0, {{{{41, 2}}, {}}}},
    };
    return soundFontBytes(f);
}

}  // namespace

void writeImportInputs(const std::filesystem::path& dir) {
    xibuild::writeFile((dir / "song.xm").string(), xmBytes(song()));

    PlainSample s3m;
    s3m.name = "organ";
    s3m.values = plain8(700, 50, 90);
    s3m.loopStart = 100;
    s3m.loopEnd = 700;
    s3m.c5Speed = 22050;
    xibuild::writeFile((dir / "tune.s3m").string(), s3mBytes("cross tune", s3m));
    PlainSample it;
    it.name = "lead";
    it.values = plain8(400, 20, 120);
    it.c5Speed = 33000;
    it.volume = 48;
    xibuild::writeFile((dir / "lead.it").string(), itBytes("cross lead", it));
    PlainSample mod;
    mod.name = "bass";
    mod.values = plain8(512, 64, 110);
    // MOD stores lengths and loop points in units of two bytes, so 512, 64 and 512 are all even.
    mod.loopStart = 64;
    mod.loopEnd = 512;
    xibuild::writeFile((dir / "bass.mod").string(), modBytes("cross bass", mod, -2));

    SF_INSTRUMENT instrument{};
    instrument.basenote = 69;
    instrument.detune = 0;
    instrument.velocity_hi = 127;
    instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    // The loop spans 3000 frames, exactly 30 periods of 100, so it joins without a jump. At 44100
    // Hz that period is 441 Hz, close to the 440 Hz of root key 69.
    instrument.loops[0].start = 1000;
    instrument.loops[0].end = 4000;
    writeRecording(dir / "sine.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, sine(5000, 1, 100, 0.5), &instrument);
    writeRecording(dir / "wide.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, sine(3000, 2, 73.5, 1.0), nullptr);
    writeRecording(dir / "click.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, sine(800, 1, 16, 0.75), nullptr);

    xibuild::writeFile((dir / "font.sf2").string(), fontBytes());

    const std::string text = "these are notes, not a module\r\n";
    xibuild::writeFile((dir / "notes.txt").string(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace testing_support
