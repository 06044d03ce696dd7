// Every computed field of a bank, worked out on the target that runs this
// test, against the table made on x86-64 Linux. Each form is compared: the
// one this build's banks get, the extended reals and the portable form; any
// entry that differs is listed.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "bank/bank_figures.h"
#include "bank/envelope_record.h"
#include "bank/extended_figures.h"
#include "bank/portable_figures.h"
#include "bank/wave_records.h"
#include "figures.h"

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
