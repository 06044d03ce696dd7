#include "import/sample_fit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "import/recording_import.h"
#include "resample/resampler.h"

namespace fenwaro {

std::optional<std::int64_t> cardMemoryOf(std::string_view text) {
    std::int64_t unit = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) unit = 1024;
    if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) unit = 1024 * 1024;
    if (unit != 1) text.remove_suffix(1);
    std::int64_t count = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, count);
    if (text.empty() || error != std::errc{} || stop != end || count <= 0 || count > largestCardMemory / unit)
        return std::nullopt;
    return count * unit;
}

namespace {

// A sample's loop as the converter reads it: inside the sample, whole
// frames of 16-bit data, and a loop of no length is none.
struct Shape {
    std::int64_t length = 0;  // bytes
    std::int64_t loopStart = 0;
    std::int64_t loopLength = 0;
    bool looped = false;
    bool bidirectional = false;
    int bytesPerFrame = 1;
};

Shape shapeOf(const XiSampleHeader& h) {
    Shape s;
    s.bytesPerFrame = (h.sampleType & 0x10) != 0 ? 2 : 1;
    s.length = std::max<std::int64_t>(h.length, 0);
    s.loopStart = std::clamp<std::int64_t>(h.loopStart, 0, s.length);
    s.loopLength = std::clamp<std::int64_t>(h.loopLength, 0, s.length - s.loopStart);
    if (s.bytesPerFrame == 2) {
        s.loopStart &= ~std::int64_t{1};
        s.loopLength &= ~std::int64_t{1};
    }
    s.looped = s.loopLength > 0 && (h.sampleType & 0x03) != 0;
    s.bidirectional = s.looped && (h.sampleType & 0x02) != 0;
    return s;
}

// The converter's block for one sample: data, then the loop copy (at most 8
// bytes) and the 8 bytes of mirrored tail of a two-way loop where the loop
// fields end at the sample's end, then 8 zero bytes.
std::int64_t blockBytes(const XiSampleHeader& h) {
    const Shape s = shapeOf(h);
    std::int64_t size = s.length + 8;
    if (s.loopStart + s.loopLength == s.length) {
        size += std::min<std::int64_t>(s.loopLength, 8);
        if (s.bidirectional) size += 8;
    }
    return size;
}

// The pitch of relative note and finetune, in semitones.
double semitonesOf(const XiSampleHeader& h) { return h.relativeNote + h.finetune / 128.0; }

void setSemitones(XiSampleHeader& h, double semitones) {
    // The same split as an imported recording's: finetune from -64 to 63 where the note allows.
    const Tuning t = tuningFor(8363.0 * std::exp2(semitones / 12.0), 60);
    h.relativeNote = t.relativeNote;
    h.finetune = t.finetune;
}

// The header of the sample at `wanted` times its rate (1: not resampled),
// in 8 bits or not, and the ratio it really gets: a loop keeps a whole
// number of frames, so its length decides the ratio.
struct Reshaped {
    XiSampleHeader header;
    double ratio = 1;
};

Reshaped reshaped(const XiSampleHeader& h, double wanted, bool eightBit) {
    const Shape s = shapeOf(h);
    Reshaped r{h, 1.0};
    const int outBytes = eightBit ? 1 : s.bytesPerFrame;
    std::int64_t frames = s.length / s.bytesPerFrame;
    std::int64_t loopStart = s.loopStart / s.bytesPerFrame;
    std::int64_t loopLength = s.loopLength / s.bytesPerFrame;
    if (wanted != 1.0) {
        if (s.looped) {
            const std::int64_t newLoop = std::max<std::int64_t>(1, std::llround(static_cast<double>(loopLength) * wanted));
            r.ratio = static_cast<double>(newLoop) / static_cast<double>(loopLength);
            loopStart = std::llround(static_cast<double>(loopStart) * r.ratio);
            loopLength = newLoop;
            frames = loopStart + loopLength;
        } else {
            r.ratio = wanted;
            frames = std::max<std::int64_t>(1, std::llround(static_cast<double>(frames) * wanted));
            loopStart = 0;
            loopLength = 0;
        }
        setSemitones(r.header, semitonesOf(h) + 12.0 * std::log2(r.ratio));
    }
    r.header.length = static_cast<std::int32_t>(frames * outBytes);
    if (wanted != 1.0 || eightBit) {
        r.header.loopStart = static_cast<std::int32_t>(loopStart * outBytes);
        r.header.loopLength = static_cast<std::int32_t>(loopLength * outBytes);
    }
    if (eightBit) r.header.sampleType = static_cast<std::uint8_t>(r.header.sampleType & ~0x10);
    return r;
}

// The samples the note map names, with the keys they sound on (lowest, highest).
std::vector<std::pair<std::size_t, std::pair<int, int>>> mappedSamples(const XiInstrumentFile& xi) {
    std::vector<std::pair<std::size_t, std::pair<int, int>>> out;
    for (int note = 1; note <= 96; ++note) {
        const std::size_t s = xi.header.sampleOfNote(note);
        if (s >= xi.samples.size()) continue;
        const int key = note + 11;
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == s; });
        if (it == out.end())
            out.push_back({s, {key, key}});
        else
            it->second.second = key;
    }
    return out;
}

}  // namespace

std::int64_t sampleMemoryOf(const XiInstrumentFile& xi) {
    std::int64_t total = 0;
    std::set<std::size_t> written;
    bool silence = false;
    for (int note = 1; note <= 96; ++note) {
        const std::size_t s = xi.header.sampleOfNote(note);
        if (s >= xi.samples.size()) {
            if (!silence) total += 8;
            silence = true;
        } else if (written.insert(s).second) {
            total += blockBytes(xi.samples[s].header);
        }
    }
    return total;
}

namespace {

// One sample as the plan goes: where it stands and what a further step costs.
struct Candidate {
    std::size_t instrument = 0;
    std::size_t sample = 0;
    double rate = 0;      // recorded
    double noteHz = 0;    // the fundamental of the key it matters most on
    double target = 0;    // the rate asked for so far
    bool eightBit = false;
    bool sixteenBit = false;
    std::int64_t bytes = 0;
    const KeptEnergy* kept = nullptr;  // none where the input did not measure it

    // The decibels of its energy lost at `lower`, in steps of a tenth: a
    // loss that small is none, and the low notes decide between them.
    [[nodiscard]] double lossAt(double lower) const {
        if (kept == nullptr) return 0;
        for (const auto& [r, share] : kept->byRate)
            if (std::abs(r - lower) < 1e-6 * r) return std::round(-100 * std::log10(std::max(share, 1e-12))) / 10;
        return 0;
    }
};

double recordedRate(const FitInput& in, std::size_t sample) {
    const double given = sample < in.rates.size() ? in.rates[sample] : 0.0;
    return given > 0 ? given : 8363.0 * std::exp2(semitonesOf(in.xi->samples[sample].header) / 12.0);
}

std::int64_t bytesAt(const FitInput& in, const Candidate& c, double target, bool eightBit) {
    const XiSampleHeader& h = in.xi->samples[c.sample].header;
    return blockBytes(reshaped(h, target == c.rate ? 1.0 : target / c.rate, eightBit).header);
}

}  // namespace

FitPlan planFit(const std::vector<FitInput>& inputs, std::int64_t fixedBytes, std::int64_t size) {
    FitPlan plan;
    std::vector<Candidate> all;
    plan.before = fixedBytes;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const XiInstrumentFile& xi = *inputs[i].xi;
        InstrumentFit fit;
        fit.before = sampleMemoryOf(xi);
        plan.before += fit.before;
        plan.instruments.push_back(fit);
        for (const auto& [s, keys] : mappedSamples(xi)) {
            const XiSampleHeader& h = xi.samples[s].header;
            if (h.length <= 0) continue;
            Candidate c;
            c.instrument = i;
            c.sample = s;
            c.rate = recordedRate(inputs[i], s);
            if (s < inputs[i].kept.size()) c.kept = &inputs[i].kept[s];
            // The key it plays at its own rate, within the keys it sounds on: a
            // sample of low notes keeps their harmonics at a lower rate.
            const double root = 60 + 12 * std::log2(c.rate / 8363.0) - semitonesOf(h);
            const double key = std::clamp(root, static_cast<double>(keys.first), static_cast<double>(keys.second));
            c.noteHz = 440.0 * std::exp2((key - 69) / 12.0);
            c.target = c.rate;
            c.sixteenBit = (h.sampleType & 0x10) != 0;
            c.bytes = blockBytes(h);
            all.push_back(c);
        }
    }
    std::int64_t total = plan.before;
    // Each step takes the sample whose next step costs least, until the total fits.
    using Cost = std::pair<double, double>;
    auto steps = [&](auto&& next, auto&& cost, auto&& apply) {
        while (total > size) {
            Candidate* best = nullptr;
            Cost bestCost{std::numeric_limits<double>::infinity(), 0};
            for (Candidate& c : all) {
                if (!next(c)) continue;
                const Cost k = cost(c);
                if (k < bestCost) {
                    bestCost = k;
                    best = &c;
                }
            }
            if (best == nullptr) return;
            const std::int64_t before = best->bytes;
            apply(*best);
            best->bytes = bytesAt(inputs[best->instrument], *best, best->target, best->eightBit);
            total += best->bytes - before;
        }
    };
    auto halving = [&](double floor) {
        auto next = [floor](const Candidate& c) { return c.target > floor * (1 + 1e-9); };
        auto rateAfter = [floor](const Candidate& c) { return std::max(c.target / 2, floor); };
        steps(next, [&](const Candidate& c) { return Cost{c.lossAt(rateAfter(c)), c.noteHz / rateAfter(c)}; },
              [&](Candidate& c) { c.target = rateAfter(c); });
    };
    halving(preferredLowestRate);
    steps([](const Candidate& c) { return c.sixteenBit && !c.eightBit; },
          [](const Candidate& c) { return Cost{0, c.noteHz / c.target}; }, [](Candidate& c) { c.eightBit = true; });
    halving(lowestRate);

    plan.after = total;
    plan.fits = total <= size;
    for (std::size_t i = 0; i < inputs.size(); ++i) plan.instruments[i].after = plan.instruments[i].before;
    for (const Candidate& c : all) {
        InstrumentFit& fit = plan.instruments[c.instrument];
        fit.after += c.bytes - blockBytes(inputs[c.instrument].xi->samples[c.sample].header);
        if (c.target == c.rate && !c.eightBit) continue;
        SampleChange change;
        change.sample = c.sample;
        change.fromRate = c.rate;
        change.resampled = c.target != c.rate;
        change.toEightBit = c.eightBit;
        change.wantedRatio = change.resampled ? c.target / c.rate : 1.0;
        const double ratio = reshaped(inputs[c.instrument].xi->samples[c.sample].header, change.wantedRatio,
                                      c.eightBit).ratio;
        change.toRate = c.rate * ratio;
        fit.changes.push_back(change);
    }
    for (InstrumentFit& fit : plan.instruments)
        std::sort(fit.changes.begin(), fit.changes.end(),
                  [](const SampleChange& a, const SampleChange& b) { return a.sample < b.sample; });
    return plan;
}

namespace {

// The sample's values at full scale +-1.
std::vector<float> framesOf(const XiSample& sample, const Shape& s) {
    const auto frames = static_cast<std::size_t>(s.length / s.bytesPerFrame);
    std::vector<float> out(frames, 0.0f);
    if (s.bytesPerFrame == 2) {
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < frames && 2 * i + 1 < sample.data.size(); ++i) {
            sum = static_cast<std::uint16_t>(sum + (sample.data[2 * i] | (sample.data[2 * i + 1] << 8)));
            out[i] = static_cast<float>(static_cast<std::int16_t>(sum) / 32768.0);
        }
    } else {
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < frames && i < sample.data.size(); ++i) {
            sum = static_cast<std::uint8_t>(sum + sample.data[i]);
            out[i] = static_cast<float>(static_cast<std::int8_t>(sum) / 128.0);
        }
    }
    return out;
}

// The sample at `ratio` times its rate. A loop is resampled as it sounds,
// repeated (one way and back for a two-way loop), and one of its periods
// far from either end becomes the new loop: its end then runs into its start
// as the repeats did, without a jump.
std::vector<float> resampledFrames(const std::vector<float>& in, const Shape& s, double ratio,
                                   const XiSampleHeader& out) {
    const Shape o = shapeOf(out);
    const auto outFrames = static_cast<std::size_t>(o.length / o.bytesPerFrame);
    if (!s.looped) return resampleFrames(in, ratio, outFrames);
    const auto start = static_cast<std::size_t>(s.loopStart / s.bytesPerFrame);
    const auto length = static_cast<std::size_t>(s.loopLength / s.bytesPerFrame);
    const auto newStart = static_cast<std::size_t>(o.loopStart / o.bytesPerFrame);
    const auto newLength = static_cast<std::size_t>(o.loopLength / o.bytesPerFrame);
    std::vector<float> period(in.begin() + static_cast<std::ptrdiff_t>(start),
                              in.begin() + static_cast<std::ptrdiff_t>(start + length));
    if (s.bidirectional) period.insert(period.end(), period.rbegin(), period.rend());
    const std::size_t newPeriod = s.bidirectional ? 2 * newLength : newLength;
    // Enough repeats on either side of the one taken for the filter to settle.
    const auto settle = static_cast<std::size_t>(std::ceil(8192.0 / std::min(ratio, 1.0)));
    const std::size_t before = (settle + period.size() - 1) / period.size();
    std::vector<float> extended(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(start));
    for (std::size_t i = 0; i < 2 * before + 1; ++i) extended.insert(extended.end(), period.begin(), period.end());
    const std::size_t taken = newStart + before * newPeriod;
    const std::vector<float> all = resampleFrames(extended, ratio, taken + newLength);
    std::vector<float> result(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(newStart));
    result.insert(result.end(), all.begin() + static_cast<std::ptrdiff_t>(taken), all.end());
    return result;
}

std::vector<std::uint8_t> encoded(const std::vector<float>& frames, bool sixteenBit, bool dither, unsigned seed) {
    if (sixteenBit) {
        std::vector<std::uint16_t> values;
        values.reserve(frames.size());
        for (float x : frames)
            values.push_back(static_cast<std::uint16_t>(std::clamp<long>(std::lround(x * 32768.0), -32768, 32767)));
        return deltaCode16(values);
    }
    // Triangular dither of one 8-bit step, from a fixed seed, so that a run gives the same bytes every time.
    std::minstd_rand random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::uint8_t> values;
    values.reserve(frames.size());
    for (float x : frames) {
        const double noise = dither ? unit(random) - unit(random) : 0.0;
        values.push_back(static_cast<std::uint8_t>(std::clamp<long>(std::lround(x * 128.0 + noise), -128, 127)));
    }
    return deltaCode8(values);
}

}  // namespace

std::vector<double> lowerRatesOf(double rate) {
    std::vector<double> out;
    for (const double floor : {preferredLowestRate, lowestRate})
        for (double r = out.empty() ? rate : out.back(); r > floor * (1 + 1e-9);) {
            r = std::max(r / 2, floor);
            out.push_back(r);
        }
    return out;
}

std::vector<KeptEnergy> keptEnergyOf(const XiInstrumentFile& xi, const std::vector<double>& rates) {
    const FitInput in{&xi, rates, {}};
    std::vector<KeptEnergy> out(xi.samples.size());
    for (std::size_t s = 0; s < xi.samples.size(); ++s) {
        std::vector<float> lower = framesOf(xi.samples[s], shapeOf(xi.samples[s].header));
        double energy = 0;
        for (const float x : lower) energy += static_cast<double>(x) * x;
        if (energy <= 0) continue;
        // Each rate from the one before: the frames to resample halve each time.
        double from = recordedRate(in, s);
        const double rate = from;
        for (const double to : lowerRatesOf(rate)) {
            const double ratio = to / from;
            lower = resampleFrames(lower, ratio, static_cast<std::size_t>(std::llround(static_cast<double>(lower.size()) * ratio)));
            double kept = 0;
            for (const float x : lower) kept += static_cast<double>(x) * x;
            out[s].byRate.push_back({to, std::min(1.0, kept * (rate / to) / energy)});
            from = to;
        }
    }
    return out;
}

XiInstrumentFile fittedInstrument(const XiInstrumentFile& xi, const InstrumentFit& fit) {
    XiInstrumentFile out = xi;
    for (const SampleChange& change : fit.changes) {
        XiSample& sample = out.samples[change.sample];
        const Shape s = shapeOf(sample.header);
        const Reshaped r = reshaped(sample.header, change.wantedRatio, change.toEightBit);
        std::vector<float> frames = framesOf(sample, s);
        if (change.resampled) frames = resampledFrames(frames, s, r.ratio, r.header);
        const bool sixteenBit = (r.header.sampleType & 0x10) != 0;
        sample.data = encoded(frames, sixteenBit, change.toEightBit, static_cast<unsigned>(change.sample) + 1);
        sample.header = r.header;
    }
    return out;
}

std::string changeText(const SampleChange& change) {
    std::string text;
    if (change.resampled)
        text = "resampled " + std::to_string(std::lround(change.fromRate)) + " -> " +
               std::to_string(std::lround(change.toRate)) + " Hz";
    if (change.toEightBit) text += std::string(text.empty() ? "" : ", ") + "8-bit";
    return text;
}

}  // namespace fenwaro
