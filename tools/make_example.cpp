// Writes the bundled example: three small synthesised XI instruments, the
// configuration file that maps them to MIDI programs, and a General MIDI song.
//   make_example <directory>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "xibuild/xi_builder.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// The amplitude must stay within 127 to fit a signed byte. Negative values are stored as two's
// complement, so -100 becomes 156.
std::vector<std::uint8_t> sine8(std::size_t count, double period, double amplitude) {
    std::vector<std::uint8_t> v;
    for (std::size_t i = 0; i < count; ++i) {
        const double s = amplitude * std::sin(2 * pi * static_cast<double>(i) / period);
        v.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(s))));
    }
    return v;
}

// Rises in equal steps and drops back at each period, which must not be 0. With a period of 100
// the values run from -20000 in steps of 400 to 19600, then start again.
std::vector<std::uint16_t> saw16(std::size_t count, std::size_t period) {
    std::vector<std::uint16_t> v;
    for (std::size_t i = 0; i < count; ++i) {
        const double s = 20000.0 * (2.0 * static_cast<double>(i % period) / static_cast<double>(period) - 1.0);
        v.push_back(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s))));
    }
    return v;
}

// The same seed gives the same noise on every run. The top byte is taken because the low bits of
// such a generator repeat after few steps. The decay falls from 1 to about 0.007, so a value of
// 127 halfway through becomes 10 and the tail is almost silent.
std::vector<std::uint8_t> noiseBurst8(std::size_t count, std::uint32_t seed) {
    std::vector<std::uint8_t> v;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double decay = std::exp(-5.0 * static_cast<double>(i) / static_cast<double>(count));
        const double s = static_cast<double>(static_cast<std::int8_t>(seed >> 24)) * decay;
        v.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(s))));
    }
    return v;
}

// An 8-bit organ tone with a forward loop over its last period.
xibuild::Instrument organ() {
    xibuild::Instrument organ;
    organ.name = "organ";
    xibuild::Sample organTone;
    organTone.data = xibuild::deltas8(sine8(2000, 50.0, 100.0));
    organTone.type = 0x01;
    // The 2000 values hold 40 whole periods of 50, so a loop from 1950 to 2000 joins without a
    // click. Changing the count or the period means moving the loop as well.
    organTone.loopStart = 1950;
    organTone.loopLength = 50;
    organTone.relativeNote = 12;
    organ.samples.push_back(organTone);
    organ.volumeFadeout = 512;
    return organ;
}

// A 16-bit pad with a bidirectional loop and a volume envelope that sustains.
xibuild::Instrument pad() {
    xibuild::Instrument pad;
    pad.name = "pad";
    xibuild::Sample padTone;
    padTone.data = xibuild::deltas16(saw16(3000, 100));
    padTone.type = 0x12;
    // Loop fields count bytes, not 16-bit values: the 3000 values take 6000 bytes, and the loop
    // runs from value 1000 to the end. Both numbers must stay even.
    padTone.loopStart = 2000;
    padTone.loopLength = 4000;
    padTone.finetune = 16;
    pad.samples.push_back(padTone);
    pad.volumeEnvelope = {{0, 0}, {8, 64}, {20, 48}, {60, 0}};
    // Points count from 0, so the level holds at 48 from tick 20 until the key is released, then
    // falls to 0 at tick 60. Type 0x03 switches on both the envelope and its sustain.
    pad.volumeSustainPoint = 2;
    pad.volumeType = 0x03;
    pad.volumeFadeout = 1024;
    return pad;
}

// A drum kit: three samples spread over the keyboard.
xibuild::Instrument kit() {
    xibuild::Instrument kit;
    kit.name = "kit";
    for (std::uint32_t i = 0; i < 3; ++i) {
        xibuild::Sample drum;
        // Each drum gets its own length and seed: 1500, 2000 and 2500 values from seeds 7, 8 and
        // 9.
        drum.data = xibuild::deltas8(noiseBurst8(1500 + 500 * i, 7 + i));
        drum.relativeNote = static_cast<std::int8_t>(-12 * static_cast<int>(i));
        drum.name = "drum " + std::to_string(i + 1);
        kit.samples.push_back(drum);
    }
    // The three ranges cover notes 1 to 96 without a gap or overlap, and the last argument counts
    // samples from 0 in the order they were added.
    xibuild::mapNotes(kit, 1, 36, 0);
    xibuild::mapNotes(kit, 37, 60, 1);
    xibuild::mapNotes(kit, 61, 96, 2);
    kit.volumeEnvelope = {{0, 64}, {30, 0}};
    // The envelope is on without sustain, so a drum fades out by tick 30 even while its key is
    // held.
    kit.volumeType = 0x01;
    return kit;
}

// The file names must match those that main writes under xi.
const char* const demoIni =
    "; fenwaro example bank\r\n"
    "Bank text=fenwaro demo bank\r\n"
    "XI directory=example\\xi\\ relative to the project's top directory\r\n"
    "Midi bank=1\r\n"
    "1 organ.xi\r\n"
    "89 pad.xi\r\n"
    "117 kit.xi\r\n";

// A General MIDI groove of four bars at 120 beats a minute, for a bank with a
// drum kit: kick, snare and closed hi-hat on channel 10, a bass (program 34)
// and piano chords (program 1). One track, 96 ticks a beat.
std::vector<std::uint8_t> groove() {
    struct Event {
        // Ticks count from the start of the song. They become distances between events only when
        // the track is written.
        int tick;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Event> events;
    // Channels are given as 1 to 16 and stored as 0 to 15, so channel 10 starts a note with 0x99.
    auto note = [&events](int channel, int key, int at, int length, int velocity) {
        const auto status = static_cast<std::uint8_t>(channel - 1);
        events.push_back({at, {static_cast<std::uint8_t>(0x90 | status), static_cast<std::uint8_t>(key),
                               static_cast<std::uint8_t>(velocity)}});
        events.push_back({at + length, {static_cast<std::uint8_t>(0x80 | status), static_cast<std::uint8_t>(key), 64}});
    };
    const int beat = 96;
    events.push_back({0, {0xC1, 33}});  // channel 2: Electric Bass (finger)
    events.push_back({0, {0xC0, 0}});   // channel 1: Acoustic Grand Piano
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};  // C, Am, F, G
    const int roots[4] = {36, 33, 29, 31};
    for (int bar = 0; bar < 4; ++bar) {
        const int start = bar * 4 * beat;
        for (int b = 0; b < 4; ++b) {
            const int at = start + b * beat;
            // Kick on the first and third beats, snare on the second and fourth.
            note(10, b % 2 == 0 ? 36 : 38, at, beat / 2, 110);
            note(10, 42, at, beat / 4, 80);
            note(10, 42, at + beat / 2, beat / 4, 70);
            // Ends 8 ticks before the next beat, so the same key is released before it is struck
            // again.
            note(2, roots[bar], at, beat - 8, 100);
        }
        for (const int key : chords[bar]) note(1, key, start, 4 * beat - 8, 80);
    }
    // The distances below need rising ticks. The sort must be stable so that the program changes,
    // added first at tick 0, stay ahead of the notes at that tick.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::vector<std::uint8_t> track;
    // Writes a variable-length number: seven bits a byte, highest group first, with the top bit
    // set on all but the last byte. 200 becomes 0x81 0x48, and 0 still gives one byte. The value
    // must stay below 2^28 to fit the four bytes.
    auto variable = [&track](std::uint32_t value) {
        std::uint8_t bytes[4];
        int count = 0;
        do {
            bytes[count++] = static_cast<std::uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count-- > 0) track.push_back(static_cast<std::uint8_t>(bytes[count] | (count > 0 ? 0x80 : 0)));
    };
    const std::uint8_t tempo[] = {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};  // 500,000 microseconds a beat
    variable(0);
    track.insert(track.end(), std::begin(tempo), std::end(tempo));
    int last = 0;
    for (const Event& e : events) {
        variable(static_cast<std::uint32_t>(e.tick - last));
        last = e.tick;
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    // The first 0x00 is the distance in ticks from the last event, so no call to variable is
    // needed here.
    const std::uint8_t end[] = {0x00, 0xFF, 0x2F, 0x00};
    track.insert(track.end(), std::begin(end), std::end(end));
    // Format 0 with one track. The high byte of the ticks a beat is fixed at 0, so beat must not
    // exceed 255.
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, beat};
    const auto size = static_cast<std::uint32_t>(track.size());
    // The chunk length is big-endian and counts only the track's bytes, so the track has to be
    // complete before this header is made.
    file.insert(file.end(), {'M', 'T', 'r', 'k', static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                             static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_example <directory>\n";
        return 2;
    }
    const std::string dir = argv[1];
    xibuild::writeFile(dir + "/xi/organ.xi", xibuild::build(organ()));
    xibuild::writeFile(dir + "/xi/pad.xi", xibuild::build(pad()));
    xibuild::writeFile(dir + "/xi/kit.xi", xibuild::build(kit()));
    const std::string ini = demoIni;
    xibuild::writeFile(dir + "/demo.ini", std::vector<std::uint8_t>(ini.begin(), ini.end()));
    xibuild::writeFile(dir + "/groove.mid", groove());
    return 0;
}
