// Writes the fuzzers' seed corpus with the project's own XI builder.
//   make_fuzz_seeds <fuzz directory>

#include <fstream>
#include <iostream>
#include <string>

#include "xibuild/xi_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds <fuzz directory>\n";
        return 2;
    }
    const std::string dir = argv[1];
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

    const char* inis[] = {
        "Bank=Fuzz bank\r\nXI directory=xi\\ here\r\nMidi bank=1\r\n1 a.xi\r\n128 b.xi\r\n",
        "B=x\nD=y\nM=\n 256\n\n 2  two spaces.xi\n3\tx y.xi\n\x1A",
    };
    for (int i = 0; i < 2; ++i) {
        std::ofstream(dir + "/corpus/config/seed" + std::to_string(i), std::ios::binary) << inis[i];
    }
    return 0;
}
