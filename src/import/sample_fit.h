#pragma once

// Fitting a bank's sample data into a card's memory: what each sample the
// bank holds takes in the converter's ".dat" file, the cheapest changes that
// bring the total under a size (lower rates first for the samples that lose
// least of their high frequencies, then 8 bits), and those changes made to the XI instruments.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xiwrite/xi_writer.h"

namespace fenwaro {

// The most an InterWave addresses: the largest size --fit takes.
inline constexpr std::int64_t largestCardMemory = 16 * 1024 * 1024;

// "8M", "1536K" (K = 1024, M = 1024 * 1024, either case) or plain bytes,
// from 1 to 16M; anything else gives nothing.
[[nodiscard]] std::optional<std::int64_t> cardMemoryOf(std::string_view text);

// The bytes the converter writes into the ".dat" file for the samples the
// instrument's note map names: each one's data, its loop copy and mirrored
// tail where its loop ends at its end, and 8 zero bytes; keys naming no
// sample share one empty block.
[[nodiscard]] std::int64_t sampleMemoryOf(const XiInstrumentFile& xi);

// The rates a sample is taken down to: halved toward the first, and below it
// toward the second only when nothing else fits.
inline constexpr double preferredLowestRate = 11025.0;
inline constexpr double lowestRate = 11025.0 / 4;

// The share of a sample's energy that each rate it may be taken down to
// keeps (what lies below half that rate), highest rate first: what a
// listener loses of it there.
struct KeptEnergy {
    std::vector<std::pair<double, double>> byRate;  // rate, share from 0 to 1
};

// One instrument to fit: its XI, the rate each sample was recorded at (0
// or missing where the input does not say: the rate it plays key 60 at),
// and, where known, what each sample keeps at each lower rate.
struct FitInput {
    const XiInstrumentFile* xi = nullptr;
    std::vector<double> rates;
    std::vector<KeptEnergy> kept;
};

// The rates a sample recorded at `rate` may be taken down to, in the order
// the fit takes them: halved toward preferredLowestRate, then toward lowestRate.
[[nodiscard]] std::vector<double> lowerRatesOf(double rate);

// What each sample of `xi` (with its frames) keeps at each of its lower
// rates, measured by resampling it there; the rates as for FitInput.
[[nodiscard]] std::vector<KeptEnergy> keptEnergyOf(const XiInstrumentFile& xi, const std::vector<double>& rates);

// What is done to one sample.
struct SampleChange {
    std::size_t sample = 0;  // 0-based in the XI
    double fromRate = 0;
    double toRate = 0;       // as played after the change (the loop's whole frames decide it)
    double wantedRatio = 1;  // the rate asked for over fromRate
    bool resampled = false;
    bool toEightBit = false;
};

struct InstrumentFit {
    std::vector<SampleChange> changes;
    std::int64_t before = 0;  // sampleMemoryOf, as imported
    std::int64_t after = 0;
};

struct FitPlan {
    std::vector<InstrumentFit> instruments;  // in the order of the inputs
    std::int64_t before = 0;                 // with `fixedBytes`
    std::int64_t after = 0;
    bool fits = false;
};

// The changes, cheapest first, that bring `fixedBytes` (the ".dat" file's
// header) and the instruments' sample memory to at most `size`; `fits` is
// false when even every sample at the lowest rate and 8 bits is too big.
// A lower rate costs what it takes of the sample's energy (its high
// frequencies); of samples that lose as little, the one of the lowest notes
// goes first.
[[nodiscard]] FitPlan planFit(const std::vector<FitInput>& inputs, std::int64_t fixedBytes, std::int64_t size);

// The instrument with its changes made: samples resampled with libsoxr (a
// loop to a whole number of frames, the rest of the sample after a loop
// dropped, since an XI loop never ends), tuned to keep their pitch, and
// taken to 8 bits with triangular dither.
[[nodiscard]] XiInstrumentFile fittedInstrument(const XiInstrumentFile& xi, const InstrumentFit& fit);

// "resampled 44100 -> 22050 Hz", "8-bit", or both, for the listing.
[[nodiscard]] std::string changeText(const SampleChange& change);

}  // namespace fenwaro
