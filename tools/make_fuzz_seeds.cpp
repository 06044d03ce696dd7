// Writes the fuzzers' seed corpus: instruments with the project's own XI builder,
// configuration files and MIDI files byte by byte.
//   make_fuzz_seeds <fuzz directory>

#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "xibuild/xi_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Instruments from the project's own XI builder: 8-bit, looped with an envelope, 16-bit beside 8-bit.
void writeInstrumentSeeds(const std::string& dir) {
    auto seed = [&](const std::string& name, const xibuild::Instrument& in) {
        xibuild::writeFile(dir + "/corpus/instrument/" + name, xibuild::build(in));
    };

    xibuild::Instrument plain;
    xibuild::Sample s8;
    s8.data = xibuild::deltas8({1, 5, 9, 13, 17, 21, 25, 29, 33, 37});
    plain.samples.push_back(s8);
    seed("plain8", plain);

    xibuild::Instrument looped = plain;
    looped.samples[0].type = 0x02;
    looped.samples[0].loopStart = 2;
    looped.samples[0].loopLength = 8;
    looped.volumeEnvelope = {{0, 0}, {4, 64}, {10, 32}, {40, 0}};
    looped.volumeSustainPoint = 2;
    looped.volumeType = 3;
    looped.volumeFadeout = 700;
    seed("bidi8_envelope", looped);

    xibuild::Instrument wide;
    xibuild::Sample s16;
    s16.data = xibuild::deltas16({100, 2000, 30000, 65000, 12, 7});
    s16.type = 0x11;
    s16.loopStart = 4;
    s16.loopLength = 8;
    s16.finetune = -40;
    s16.relativeNote = -20;
    wide.samples = {s16, s8};
    xibuild::mapNotes(wide, 30, 60, 1);
    xibuild::mapNotes(wide, 80, 96, 0);
    seed("two_samples16", wide);
}

void writeConfigSeeds(const std::string& dir) {
    const std::string inis[] = {
        "Bank=Fuzz bank\r\nXI directory=xi\\ here\r\nMidi bank=1\r\n1 a.xi\r\n128 b.xi\r\n",
        "B=x\nD=y\nM=\n 256\n\n 2  two spaces.xi\n3\tx y.xi\n\x1A",
    };
    for (std::size_t i = 0; i < std::size(inis); ++i)
        xibuild::writeFile(dir + "/corpus/config/seed" + std::to_string(i), Bytes(inis[i].begin(), inis[i].end()));
}

// A chunk of a MIDI file: its tag, a big-endian length and the body.
Bytes chunk(const char* tag, const Bytes& body) {
    Bytes out(tag, tag + 4);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(body.size() >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// MIDI files, byte by byte.
void writeMidiSeeds(const std::string& dir) {
    auto midi = [&](const std::string& name, const std::vector<Bytes>& chunks) {
        Bytes file;
        for (const Bytes& c : chunks) file.insert(file.end(), c.begin(), c.end());
        xibuild::writeFile(dir + "/corpus/midi/" + name, file);
    };
    // Format 0, 96 ticks a quarter: tempo, program, notes in running status, end of track.
    midi("format0_running", {chunk("MThd", {0, 0, 0, 1, 0, 96}),
                             chunk("MTrk", {0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xC0, 5, 0, 0x90, 60, 100,
                                            0x60, 64, 90, 0x60, 60, 0, 0x81, 0x40, 64, 0, 0, 0xFF, 0x2F, 0})});
    // Format 1: the tempo track with a text event and a tempo change, then a
    // track with a system exclusive message, a controller and a pitch bend.
    midi("format1_tempo",
         {chunk("MThd", {0, 1, 0, 2, 0x01, 0xE0}),
          chunk("MTrk", {0, 0xFF, 0x03, 4, 'S', 'o', 'n', 'g', 0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0x87, 0x40, 0xFF, 0x51,
                         3, 0x03, 0xD0, 0x90, 0x83, 0x60, 0xFF, 0x2F, 0}),
          chunk("MTrk", {0, 0xF0, 5, 0x7E, 0x7F, 9, 1, 0xF7, 0, 0xB1, 7, 100, 0, 0x91, 67, 80, 0x83, 0x60, 0xE1, 0, 0x40,
                         0x83, 0x60, 0x81, 67, 64, 0, 0xFF, 0x2F, 0})});
    // SMPTE 25 frames x 40 ticks, a longer header, an unknown chunk first and
    // a track that ends without an end-of-track event.
    midi("smpte_unknown_chunk", {chunk("MThd", {0, 0, 0, 1, 0xE7, 40, 0xAA, 0xBB}), chunk("XFIH", {1, 2, 3}),
                                 chunk("MTrk", {0, 0x92, 48, 127, 0x87, 0x68, 0xF7, 2, 0xF3, 1, 0, 0x82, 48, 0})});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds <fuzz directory>\n";
        return 2;
    }
    const std::string dir = argv[1];
    writeInstrumentSeeds(dir);
    writeConfigSeeds(dir);
    writeMidiSeeds(dir);
    return 0;
}
