// Every computed field of a bank, worked out on the target that runs this
// test, against the table made on x86-64 Linux. Each form is compared: the
// one this build's banks get, the extended reals and the portable form; any
// entry that differs is listed. The portable pitch ratio is read from that
// table, so the table itself is pinned by its checksum, and the figures the
// format's documentation states are checked against every form.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "bank/bank_figures.h"
#include "bank/envelope_record.h"
#include "bank/extended_figures.h"
#include "bank/portable_figures.h"
#include "bank/wave_records.h"
#include "figures.h"
#include "reference_figures.h"

using namespace fenwaro;

namespace {

const char* targetName() {
#if defined(_WIN32)
    return "Windows x86-64 (MinGW-w64)";
#elif defined(__aarch64__)
    return "Linux arm64";
#elif defined(__x86_64__)
    return "Linux x86-64";
#else
    return "this target";
#endif
}

// The entries of one field in which a form differs from the table.
class Differences {
public:
    explicit Differences(std::string form) : form_(std::move(form)) {}
    void check(const std::string& entry, long long table, long long here) {
        ++entries_;
        if (table == here) return;
        ++count_;
        list_ << "  " << form_ << " " << entry << ": table " << table << ", here " << here << "\n";
    }
    [[nodiscard]] long long count() const { return count_; }
    [[nodiscard]] long long entries() const { return entries_; }
    [[nodiscard]] std::string list() const { return list_.str(); }

private:
    std::string form_;
    long long count_ = 0;
    long long entries_ = 0;
    std::ostringstream list_;
};

struct Forms {
    Differences banks{"bank"};
    Differences extended{"extended"};
    Differences portable{"portable"};
};

void expectAllAgree(const Forms& forms, const std::string& field) {
    EXPECT_EQ(forms.banks.count(), 0) << field << ", as banks get it:\n" << forms.banks.list();
    EXPECT_EQ(forms.portable.count(), 0) << field << ", portable form:\n" << forms.portable.list();
    if (!figuresFromTable) {
        EXPECT_EQ(forms.extended.count(), 0) << forms.extended.list();
    }
    if (forms.extended.count() > 0) std::cout << forms.extended.list();
    testing_support::reportFigure(std::string("reference figures on ") + targetName() + ": " + field + ", " +
                                  std::to_string(forms.extended.entries()) + " entries, " +
                                  std::to_string(forms.extended.count()) + " of them differ in extended reals; banks take the " +
                                  (figuresFromTable ? "portable" : "extended") + " form");
}

std::string entryName(std::initializer_list<std::pair<const char*, long long>> inputs) {
    std::string name;
    for (const auto& [label, value] : inputs) {
        // GCC 12 in Release warns wrongly (-Wrestrict, GCC bug 105651) on a literal
        // added to a std::string temporary; appending to a named string avoids it.
        if (!name.empty()) name += ' ';
        name.append(label).append(" ").append(std::to_string(value));
    }
    return name;
}

// FNV-1a over every entry of the table, multi-byte entries little-endian.
class Checksum {
public:
    void add(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            hash_ ^= (value >> (8 * i)) & 0xFF;
            hash_ *= 1099511628211ULL;
        }
    }
    [[nodiscard]] std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 14695981039346656037ULL;
};

// The table as tools/make_reference_figures wrote it on x86-64 Linux from
// the extended reals (there the tests below find every entry equal to them).
// A table made anywhere else, or edited, is not the reference: this fails.
TEST(ReferenceFigures, TheTableIsTheOneMadeOnX8664) {
    Checksum sum;
    for (std::int32_t v : referencePitchRatioRows) sum.add(static_cast<std::uint32_t>(v), 4);
    for (std::uint16_t v : referenceFadeoutLevelStarts) sum.add(v, 2);
    for (char c : std::string_view(referenceEnvelopeLevelSteps)) sum.add(static_cast<unsigned char>(c), 1);
    for (char c : std::string_view(referenceRates)) sum.add(static_cast<unsigned char>(c), 1);
    for (const reference::RateSample& r : referenceRateSample) {
        sum.add(r.from, 2);
        sum.add(r.to, 2);
        sum.add(r.ticks, 2);
        sum.add(r.rate, 2);
    }
    // Measured on x86-64 Linux over a table that make_reference_figures wrote
    // again there byte for byte (SHA-256 of the file 89abf242...a6189eb).
    EXPECT_EQ(sum.value(), 0x167e95078fc80be7ULL) << std::hex << sum.value();
}

// Figures the format states, independent of the table: every form must give them.
TEST(ReferenceFigures, StatedFiguresInEveryForm) {
    struct Pitch {
        int relativeNote, finetune;
        std::int32_t ratio;
    };
    for (const Pitch& p : {Pitch{0, 0, 1412722}, Pitch{12, 0, 706361}, Pitch{-12, 0, 2825443}, Pitch{0, 64, 1372504},
                           Pitch{0, -128, 1496727}}) {
        const auto n = static_cast<std::int8_t>(p.relativeNote);
        const auto f = static_cast<std::int8_t>(p.finetune);
        SCOPED_TRACE(entryName({{"relativeNote", p.relativeNote}, {"finetune", p.finetune}}));
        EXPECT_EQ(portablePitchRatio(n, f), p.ratio);
        EXPECT_EQ(reference::pitchRatio(n, f), p.ratio);
        EXPECT_EQ(pitchRatioOf(n, f), p.ratio);
        if (!figuresFromTable) {
            EXPECT_EQ(extendedPitchRatio(n, f), p.ratio);
        }
    }
    struct Fadeout {
        std::uint16_t fadeout;
        std::uint8_t level;
    };
    for (const Fadeout& c : {Fadeout{0, 0}, Fadeout{512, 1}, Fadeout{32768, 64}, Fadeout{65535, 127}}) {
        SCOPED_TRACE(entryName({{"fadeout", c.fadeout}}));
        EXPECT_EQ(portableFadeoutLevel(c.fadeout), c.level);
        EXPECT_EQ(reference::fadeoutLevel(c.fadeout), c.level);
    }
    struct Level {
        std::uint16_t volume, level;
    };
    for (const Level& c : {Level{0, 0}, Level{1, 4}, Level{16, 64}, Level{32, 128}, Level{48, 191}, Level{63, 251},
                           Level{64, 255}}) {
        SCOPED_TRACE(entryName({{"volume", c.volume}}));
        EXPECT_EQ(portableEnvelopeLevel(c.volume), c.level);
        EXPECT_EQ(reference::envelopeLevel(c.volume), c.level);
    }
    // A change of the full 64 by span length; equal volumes; small changes. (A
    // span slower than the slowest rate fades at that rate here, 193, not 0.)
    struct Rate {
        std::uint16_t from, to, ticks, rate;
    };
    for (const Rate& c : {Rate{0, 64, 1, 147}, Rate{64, 0, 2, 137}, Rate{0, 64, 3, 241}, Rate{0, 64, 4, 229},
                          Rate{0, 64, 5, 222}, Rate{0, 64, 10, 207}, Rate{0, 64, 20, 199}, Rate{0, 64, 50, 195},
                          Rate{0, 64, 100, 193}, Rate{0, 64, 148, 193}, Rate{20, 20, 7, 0}, Rate{0, 1, 1, 194},
                          Rate{0, 16, 32, 193}}) {
        SCOPED_TRACE(entryName({{"from", c.from}, {"to", c.to}, {"ticks", c.ticks}}));
        EXPECT_EQ(portablePackedRate(c.from, c.to, c.ticks), c.rate);
        EXPECT_EQ(reference::packedRate(static_cast<std::uint16_t>(c.from > c.to ? c.from - c.to : c.to - c.from), c.ticks),
                  c.rate);
    }
}

TEST(ReferenceFigures, PitchRatioOfEveryRelativeNoteAndFinetune) {
    Forms forms;
    for (int note = -128; note <= 127; ++note) {
        for (int fine = -128; fine <= 127; ++fine) {
            const auto n = static_cast<std::int8_t>(note);
            const auto f = static_cast<std::int8_t>(fine);
            const std::int32_t table = reference::pitchRatio(n, f);
            const std::string entry = entryName({{"relativeNote", note}, {"finetune", fine}});
            forms.banks.check(entry, table, pitchRatioOf(n, f));
            forms.extended.check(entry, table, extendedPitchRatio(n, f));
            forms.portable.check(entry, table, portablePitchRatio(n, f));
        }
    }
    expectAllAgree(forms, "pitchRatio");
}

TEST(ReferenceFigures, FadeoutLevelOfEveryFadeout) {
    Forms forms;
    for (std::uint32_t fadeout = 0; fadeout <= 65535; ++fadeout) {
        const auto v = static_cast<std::uint16_t>(fadeout);
        const std::uint8_t table = reference::fadeoutLevel(v);
        const std::string entry = entryName({{"fadeout", fadeout}});
        forms.banks.check(entry, table, fadeoutLevelOf(v));
        forms.extended.check(entry, table, extendedFadeoutLevel(v));
        forms.portable.check(entry, table, portableFadeoutLevel(v));
    }
    expectAllAgree(forms, "fadeoutLevel");
}

TEST(ReferenceFigures, EnvelopeLevelOfEveryVolume) {
    Forms forms;
    for (std::uint32_t volume = 0; volume <= 16448; ++volume) {
        const auto v = static_cast<std::uint16_t>(volume);
        const std::uint16_t table = reference::envelopeLevel(v);
        const std::string entry = entryName({{"volume", volume}});
        forms.banks.check(entry, table, envelopeLevel(v));
        forms.extended.check(entry, table, extendedEnvelopeLevel(v));
        forms.portable.check(entry, table, portableEnvelopeLevel(v));
    }
    expectAllAgree(forms, "envelope level");
}

TEST(ReferenceFigures, RateOfEveryPairOfTrackerVolumesOverOneTo148Ticks) {
    Forms forms;
    for (std::uint16_t from = 0; from <= 64; ++from) {
        for (std::uint16_t to = 0; to <= 64; ++to) {
            const auto change = static_cast<std::uint16_t>(from > to ? from - to : to - from);
            for (std::uint16_t ticks = 1; ticks <= reference::rateTableTicks; ++ticks) {
                const std::uint16_t table = reference::packedRate(change, ticks);
                const std::string entry = entryName({{"from", from}, {"to", to}, {"ticks", ticks}});
                forms.banks.check(entry, table, packedRate(from, to, ticks));
                forms.extended.check(entry, table, extendedPackedRate(from, to, ticks));
                forms.portable.check(entry, table, portablePackedRate(from, to, ticks));
            }
        }
    }
    expectAllAgree(forms, "packed rate over 1 to 148 ticks");
}

TEST(ReferenceFigures, RateOfASampleOfVolumesAndSpans) {
    Forms forms;
    long long longTrackerSpans = 0;
    for (const reference::RateSample* s = reference::rateSampleBegin(); s != reference::rateSampleEnd(); ++s) {
        const std::string entry = entryName({{"from", s->from}, {"to", s->to}, {"ticks", s->ticks}});
        forms.banks.check(entry, s->rate, packedRate(s->from, s->to, s->ticks));
        forms.extended.check(entry, s->rate, extendedPackedRate(s->from, s->to, s->ticks));
        forms.portable.check(entry, s->rate, portablePackedRate(s->from, s->to, s->ticks));
        if (s->from <= 64 && s->to <= 64 && s->ticks >= 149) {
            // From 149 ticks on even a change of 64 is slower than the slowest rate: it fades at that rate.
            ++longTrackerSpans;
            EXPECT_EQ(s->rate, s->from == s->to ? 0 : 193) << entry;
        }
    }
    EXPECT_GE(longTrackerSpans, 500);
    expectAllAgree(forms, "packed rate of the sample");
}

}  // namespace
