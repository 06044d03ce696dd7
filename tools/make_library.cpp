// Writes a library of synthetic XI instruments and a configuration file that
// lists them, for benchmarks.
//   make_library <directory> <megabytes of sample data> mixed|single|large
// mixed: 8-bit and 16-bit instruments of 1 to 16 samples with every kind of
// loop; single: one sample per instrument, alternating 8 and 16 bits; large:
// instruments of 1 to 16 samples of 20,000 to 400,000 bytes each; programs:
// all 128 programs, each instrument of 1 to 4 samples and an equal share of the data.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "xibuild/xi_builder.h"

namespace {

struct Random {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

xibuild::Sample makeSample(Random& random, std::size_t bytes, bool sixteenBit, int loopKind) {
    xibuild::Sample s;
    if (sixteenBit) bytes &= ~std::size_t{1};
    s.data.resize(bytes);
    for (auto& b : s.data) b = static_cast<std::uint8_t>(random.next());
    s.type = static_cast<std::uint8_t>((sixteenBit ? 0x10 : 0) | loopKind);
    if (loopKind != 0) {
        const std::size_t loopLength = bytes / 4 & ~std::size_t{1};
        s.loopStart = static_cast<std::int32_t>(bytes - loopLength);  // loops that end at the end get a tail
        s.loopLength = static_cast<std::int32_t>(loopLength);
    }
    s.relativeNote = static_cast<std::int8_t>(static_cast<int>(random.below(49)) - 24);
    s.finetune = static_cast<std::int8_t>(static_cast<int>(random.below(256)) - 128);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_library <directory> <megabytes> mixed|single|large|programs\n";
        return 2;
    }
    const std::string dir = argv[1];
    const std::uint64_t total = std::strtoull(argv[2], nullptr, 10) * 1'000'000;
    const std::string kind = argv[3];
    const bool single = kind == "single";
    const bool large = kind == "large";
    const bool programs = kind == "programs";
    std::filesystem::create_directories(dir + "/xi");
    std::ofstream ini(dir + "/library.ini", std::ios::binary | std::ios::trunc);
    ini << "Bank=fenwaro benchmark\r\nXI directory=" << dir << "/xi/ \r\nMidi bank=1\r\n";

    Random random{42};
    std::uint64_t written = 0;
    // A bank holds each of the 128 programs once: instruments are sized so
    // that the library takes about 120 of them.
    const std::uint64_t mean = std::max<std::uint64_t>(total / 120, 200'000);
    for (int n = 0; (programs || written < total) && n < 128; ++n) {
        xibuild::Instrument in;
        in.name = std::string("bench ") += std::to_string(n);
        const std::size_t samples = single ? 1 : programs ? 1 + n % 4 : 1 + random.below(16);
        const std::uint64_t instrumentBytes = programs ? total / 128 : std::min<std::uint64_t>(total - written, mean / 2 + random.below(static_cast<std::uint32_t>(mean)));
        for (std::size_t i = 0; i < samples && (programs || written < total); ++i) {
            const bool sixteenBit = single ? (n % 2 == 1) : random.below(2) == 1;
            const int loopKind = static_cast<int>(random.below(3));
            const std::size_t bytes = large ? 20'000 + random.below(380'001) : instrumentBytes / samples + 2;
            in.samples.push_back(makeSample(random, bytes, sixteenBit, loopKind));
            if (large) written += bytes;
        }
        const std::size_t made = in.samples.size();
        for (std::size_t i = 0; i < made; ++i) {
            xibuild::mapNotes(in, static_cast<int>(1 + 96 * i / made), static_cast<int>(96 * (i + 1) / made),
                              static_cast<std::uint8_t>(i));
        }
        in.volumeEnvelope = {{0, 0}, {5, 64}, {40, 30}, {120, 0}};
        in.volumeSustainPoint = 2;
        in.volumeType = static_cast<std::uint8_t>(random.below(4));
        std::string name = "i";  // built step by step: GCC 12 warns falsely on "i" + std::to_string(n) at -O3
        name += std::to_string(n);
        name += ".xi";
        xibuild::writeFile(dir + "/xi/" + name, xibuild::build(in));
        if (!large)
            for (const auto& s : in.samples) written += s.data.size();
        ini << (n + 1) << ' ' << name << "\r\n";
    }
    return ini ? 0 : 1;
}
