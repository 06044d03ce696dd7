// Writes data/reference_figures.h: every computed field of a bank as the
// extended reals of x86-64 Linux give it, for the portable form and for the
// test that compares each target with it.
//
//   make_reference_figures OUT.h

#include <cfloat>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bank/extended_figures.h"
#include "bank/portable_figures.h"

namespace {

// Lines of at most about 110 characters, items separated by commas.
class Wrapped {
public:
    explicit Wrapped(std::ostream& out) : out_(out) {}
    void item(const std::string& text) {
        if (width_ + text.size() + 1 > 110) {
            out_ << '\n';
            width_ = 0;
        }
        out_ << (width_ == 0 ? "    " : " ") << text << ',';
        width_ += text.size() + 2;
    }
    void end() {
        out_ << '\n';
        width_ = 0;
    }

private:
    std::ostream& out_;
    std::size_t width_ = 0;
};

// A string literal cut into pieces of one line each.
void writeText(std::ostream& out, const std::string& text) {
    for (std::size_t at = 0; at < text.size(); at += 100) out << "    \"" << text.substr(at, 100) << "\"\n";
}

// A fixed generator, so that the sample is the same on every run.
class Lcg {
public:
    std::uint32_t next(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>((state_ >> 33) % bound);
    }

private:
    std::uint64_t state_ = 0x5EED0F16448ULL;
};

void writePitchRatios(std::ostream& out, Wrapped& items) {
    out << "// pitchRatio: one row of 256 finetunes (-128 up) per relativeNote (-128 up); each row\n"
           "// holds its first value, its first difference and then the second differences.\n"
           "inline constexpr std::int32_t referencePitchRatioRows[256 * 256] = {\n";
    for (int note = -128; note <= 127; ++note) {
        std::vector<std::int64_t> row;
        for (int fine = -128; fine <= 127; ++fine)
            row.push_back(fenwaro::extendedPitchRatio(static_cast<std::int8_t>(note), static_cast<std::int8_t>(fine)));
        items.item(std::to_string(row[0]));
        items.item(std::to_string(row[1] - row[0]));
        for (std::size_t i = 2; i < row.size(); ++i)
            items.item(std::to_string((row[i] - row[i - 1]) - (row[i - 1] - row[i - 2])));
    }
    items.end();
    out << "};\n\n";
}

// False when the levels do not rise one by one, which the table's form needs.
bool writeFadeoutLevels(std::ostream& out, Wrapped& items) {
    out << "// fadeoutLevel: the first volumeFadeout of each level 0 to 127.\n"
           "inline constexpr std::uint16_t referenceFadeoutLevelStarts[128] = {\n";
    int level = -1;
    for (std::uint32_t fadeout = 0; fadeout <= 65535; ++fadeout) {
        const int now = fenwaro::extendedFadeoutLevel(static_cast<std::uint16_t>(fadeout));
        if (now == level) continue;
        if (now != level + 1) {
            std::cerr << "make_reference_figures: fadeout levels do not rise one by one at " << fadeout << "\n";
            return false;
        }
        items.item(std::to_string(fadeout));
        level = now;
    }
    items.end();
    out << "};\n\n";
    return true;
}

// False when a step does not fit in one digit, which the table's form needs.
bool writeEnvelopeLevelSteps(std::ostream& out) {
    out << "// Envelope levels: by how much the level of each volume 0 to 16448 exceeds the one before.\n"
           "inline constexpr char referenceEnvelopeLevelSteps[] =\n";
    std::string steps;
    int previous = 0;
    for (std::uint32_t volume = 0; volume <= 16448; ++volume) {
        const int now = fenwaro::extendedEnvelopeLevel(static_cast<std::uint16_t>(volume));
        if (now - previous < 0 || now - previous > 9) {
            std::cerr << "make_reference_figures: envelope level step out of range at " << volume << "\n";
            return false;
        }
        steps += static_cast<char>('0' + now - previous);
        previous = now;
    }
    writeText(out, steps);
    out << "    ;\n\n";
    return true;
}

void writeRates(std::ostream& out) {
    out << "// Packed rates, two hexadecimal digits each: rows of 148 spans (1 tick up) for each\n"
           "// change of volume 0 to 64.\n"
           "inline constexpr char referenceRates[] =\n";
    std::string rates;
    static const char digits[] = "0123456789abcdef";
    for (std::uint16_t change = 0; change < fenwaro::reference::rateTableChanges; ++change) {
        for (std::uint16_t ticks = 1; ticks <= fenwaro::reference::rateTableTicks; ++ticks) {
            const std::uint16_t rate = fenwaro::extendedPackedRate(0, change, ticks);
            rates += digits[rate >> 4];
            rates += digits[rate & 15];
        }
    }
    writeText(out, rates);
    out << "    ;\n\n";
}

void writeRateSample(std::ostream& out, Wrapped& items) {
    out << "// Rates of a fixed pseudo-random sample: from, to, ticks, rate.\n"
           "inline constexpr reference::RateSample referenceRateSample[] = {\n";
    Lcg random;
    auto sample = [&](std::uint32_t volumes, std::uint32_t firstTicks) {
        const auto from = static_cast<std::uint16_t>(random.next(volumes));
        const auto to = static_cast<std::uint16_t>(random.next(volumes));
        const auto ticks = static_cast<std::uint16_t>(firstTicks + random.next(65536 - firstTicks));
        const std::uint16_t rate = fenwaro::extendedPackedRate(from, to, ticks);
        // GCC 12 in Release warns wrongly (-Wrestrict, GCC bug 105651) on a literal
        // added to a std::string temporary; appending to a named string avoids it.
        std::string item = "{";
        item += std::to_string(from) + ", " + std::to_string(to) + ", " + std::to_string(ticks) + ", " +
                std::to_string(rate) + "}";
        items.item(item);
    };
    for (int i = 0; i < 1024; ++i) sample(16449, 1);   // any volumes, any spans
    for (int i = 0; i < 512; ++i) sample(16449, 149);  // any volumes, long spans
    for (int i = 0; i < 512; ++i) sample(65, 149);     // the volumes of a tracker, long spans
    items.end();
    out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
#if !(defined(__x86_64__) && LDBL_MANT_DIG == 64 && defined(__GLIBC__))
    (void)argc;
    (void)argv;
    std::cerr << "make_reference_figures: the table is made on x86-64 Linux only\n";
    return 1;
#else
    if (argc != 2) {
        std::cerr << "usage: make_reference_figures OUT.h\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << "#pragma once\n\n"
           "// Written by tools/make_reference_figures on x86-64 Linux: the bank's computed\n"
           "// fields as its extended reals give them. Do not edit.\n\n"
           "#include <cstdint>\n\n"
           "#include \"bank/portable_figures.h\"\n\n"
           "namespace fenwaro {\n\n";
    Wrapped items(out);
    writePitchRatios(out, items);
    if (!writeFadeoutLevels(out, items) || !writeEnvelopeLevelSteps(out)) return 1;
    writeRates(out);
    writeRateSample(out, items);
    out << "}  // namespace fenwaro\n";
    return out ? 0 : 1;
#endif
}
