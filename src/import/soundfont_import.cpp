#include "import/soundfont_import.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "host/stop.h"
#include "import/module_import.h"
#include "import/recording_import.h"
#include "soundfont/soundfont_file.h"

namespace fenwaro {

namespace {

// The generators the mapping reads, by their numbers in the file.
enum Gen : std::uint16_t {
    startAddrsOffset = 0,
    endAddrsOffset = 1,
    startloopAddrsOffset = 2,
    endloopAddrsOffset = 3,
    startAddrsCoarseOffset = 4,
    modLfoToPitch = 5,
    vibLfoToPitch = 6,
    modEnvToPitch = 7,
    initialFilterFc = 8,
    initialFilterQ = 9,
    modLfoToFilterFc = 10,
    modEnvToFilterFc = 11,
    endAddrsCoarseOffset = 12,
    modLfoToVolume = 13,
    delayModLfo = 21,
    delayVibLfo = 23,
    delayModEnv = 25,
    attackModEnv = 26,
    holdModEnv = 27,
    decayModEnv = 28,
    sustainModEnv = 29,
    releaseModEnv = 30,
    keynumToModEnvHold = 31,
    keynumToModEnvDecay = 32,
    delayVolEnv = 33,
    attackVolEnv = 34,
    holdVolEnv = 35,
    decayVolEnv = 36,
    sustainVolEnv = 37,
    releaseVolEnv = 38,
    keynumToVolEnvHold = 39,
    keynumToVolEnvDecay = 40,
    keyRange = 43,
    velRange = 44,
    startloopAddrsCoarseOffset = 45,
    keynum = 46,
    velocity = 47,
    initialAttenuation = 48,
    endloopAddrsCoarseOffset = 50,
    coarseTune = 51,
    fineTune = 52,
    sampleModes = 54,
    scaleTuning = 56,
    exclusiveClass = 57,
    overridingRootKey = 58,
    generatorCount = 61,
};

using Values = std::array<int, generatorCount>;

// What an instrument zone's generators are before anything sets them.
Values defaults() {
    Values v{};
    for (const Gen g : {delayModLfo, delayVibLfo, delayModEnv, attackModEnv, holdModEnv, decayModEnv, releaseModEnv,
                        delayVolEnv, attackVolEnv, holdVolEnv, decayVolEnv, releaseVolEnv})
        v[g] = -12000;
    v[initialFilterFc] = 13500;
    v[keynum] = -1;
    v[velocity] = -1;
    v[scaleTuning] = 100;
    v[overridingRootKey] = -1;
    return v;
}

// Generators a preset zone may not set: the sample's addresses and modes,
// and those that name a key, a velocity or a root key. A player ignores them there.
bool instrumentOnly(std::uint16_t g) {
    return g <= endloopAddrsOffset || g == startAddrsCoarseOffset || g == endAddrsCoarseOffset ||
           g == startloopAddrsCoarseOffset || g == endloopAddrsCoarseOffset || g == keynum || g == velocity ||
           g == sampleModes || g == exclusiveClass || g == overridingRootKey;
}

struct Range {
    int low = 0;
    int high = 127;
    [[nodiscard]] bool holds(int v) const { return v >= low && v <= high; }
};

struct Level {
    bool modulated = false;
    Values values{};
    std::array<bool, generatorCount> set{};
    Range keys;
    Range velocities;
};

// A zone's generators over its global zone's, ranges included.
void apply(const FontZone& zone, Level& level) {
    level.modulated = level.modulated || !zone.modulators.empty();
    for (const FontGenerator& g : zone.generators) {
        if (g.oper == keyRange) {
            level.keys = {g.lo(), g.hi()};
        } else if (g.oper == velRange) {
            level.velocities = {g.lo(), g.hi()};
        } else if (g.oper < generatorCount && g.oper != instrumentGenerator && g.oper != sampleIdGenerator) {
            level.values[g.oper] = g.signedAmount();
            level.set[g.oper] = true;
        }
    }
}

// One instrument zone under one preset zone: what sounds where both ranges meet.
struct Region {
    std::size_t sample = 0;
    Range keys;
    Range velocities;
    Values values{};  // the instrument's, the preset's added
    // The other half of a stereo pair, mixed into this region's data; a
    // region that is such a half plays no key of its own.
    std::optional<std::size_t> partner;
    bool isPartner = false;
    bool modulated = false;  // a zone over it has modulators of its own
};

// Pairs each zone of a left sample with a zone of a right one over the same
// keys and velocities: the XI plays one channel, their mix. The samples the
// font links are paired first; then the rest, since fonts exist (FluidR3_GM)
// whose pairs' links all name sample 0.
void pairStereo(const SoundFont& font, std::vector<Region>& regions) {
    auto typeOf = [&font](std::size_t sample) { return font.samples[sample].sampleType & 0x7FFFu; };
    for (const bool linkedOnly : {true, false}) {
        for (std::size_t a = 0; a < regions.size(); ++a) {
            Region& first = regions[a];
            const unsigned type = typeOf(first.sample);
            if (first.partner || first.isPartner || (type != 2 && type != 4)) continue;
            for (std::size_t b = a + 1; b < regions.size(); ++b) {
                Region& second = regions[b];
                const bool linked = font.samples[first.sample].sampleLink == second.sample &&
                                    font.samples[second.sample].sampleLink == first.sample;
                if (second.partner || second.isPartner || typeOf(second.sample) != 6 - type || (linkedOnly && !linked) ||
                    second.keys.low != first.keys.low || second.keys.high != first.keys.high ||
                    second.velocities.low != first.velocities.low || second.velocities.high != first.velocities.high)
                    continue;
                first.partner = b;
                second.isPartner = true;
                break;
            }
        }
    }
}

std::vector<Region> regionsOf(const SoundFont& font, const FontPreset& preset) {
    std::vector<Region> out;
    Level presetGlobal;
    for (const FontZone& pz : preset.zones) {
        if (pz.global) {
            apply(pz, presetGlobal);
            continue;
        }
        if (!pz.link) continue;
        Level p = presetGlobal;
        apply(pz, p);
        const FontInstrument& instrument = font.instruments[*pz.link];
        Level instrumentGlobal;
        instrumentGlobal.values = defaults();
        for (const FontZone& iz : instrument.zones) {
            if (iz.global) {
                apply(iz, instrumentGlobal);
                continue;
            }
            if (!iz.link) continue;
            Level i = instrumentGlobal;
            apply(iz, i);
            Region r;
            r.sample = *iz.link;
            r.keys = {std::max(i.keys.low, p.keys.low), std::min(i.keys.high, p.keys.high)};
            r.velocities = {std::max(i.velocities.low, p.velocities.low),
                            std::min(i.velocities.high, p.velocities.high)};
            if (r.keys.low > r.keys.high || r.velocities.low > r.velocities.high) continue;
            r.values = i.values;
            r.modulated = i.modulated || p.modulated;
            for (std::size_t g = 0; g < r.values.size(); ++g)
                if (p.set[g] && !instrumentOnly(static_cast<std::uint16_t>(g))) r.values[g] += p.values[g];
            out.push_back(r);
        }
    }
    return out;
}

constexpr int keyCount = 128;
constexpr int drumBank = 128;
constexpr int chosenVelocity = 100;
constexpr std::size_t none = static_cast<std::size_t>(-1);

// The verb after keyList: "key 3 plays", "keys 3 to 5 play".
std::string play(const std::vector<int>& keys) { return keys.size() == 1 ? " plays" : " play"; }

std::string sampleText(const SoundFont& font, std::size_t sample) {
    return "sample \"" + cleanText(font.samples[sample].name.bytes()) + "\"";
}

// The region each key plays at velocity 100: of several, the loudest.
struct KeyChoice {
    std::array<std::size_t, keyCount> region{};
    std::vector<int> layered;   // keys where more than one region sounds
    std::array<bool, keyCount> otherVelocity{};  // a region over the key sounds at other velocities only
    bool otherVelocities = false;
    // Cents from the chosen region's pitch to the pitch the key's layers
    // sound at together: zones layered a few cents apart (a choir's or a
    // honky-tonk piano's detuned copies) sound at their mix's pitch.
    std::array<double, keyCount> mixCents{};
};

// Layers further apart than this are other notes (an octave, a fifth), not a detuned copy.
constexpr double detunedCopyCents = 50;

// `loudness(region, key)` compares the regions that sound together on a key,
// `cents(region, key)` gives the pitch each plays there.
template <typename Loudness, typename Cents>
KeyChoice chooseByKey(const std::vector<Region>& regions, Loudness loudness, Cents cents) {
    KeyChoice c;
    c.region.fill(none);
    for (int key = 0; key < keyCount; ++key) {
        std::vector<std::size_t> sounding;
        for (std::size_t r = 0; r < regions.size(); ++r) {
            if (regions[r].isPartner || !regions[r].keys.holds(key)) continue;
            if (!regions[r].velocities.holds(chosenVelocity)) {
                c.otherVelocities = true;
                c.otherVelocity[static_cast<std::size_t>(key)] = true;
                continue;
            }
            sounding.push_back(r);
        }
        if (sounding.empty()) continue;
        std::size_t& chosen = c.region[static_cast<std::size_t>(key)];
        chosen = sounding.front();
        if (sounding.size() == 1) continue;
        c.layered.push_back(key);
        double loudest = loudness(chosen, key);
        for (std::size_t i = 1; i < sounding.size(); ++i) {
            const double l = loudness(sounding[i], key);
            if (l > loudest) {
                loudest = l;
                chosen = sounding[i];
            }
        }
        // The detuned copies' mean pitch, each weighted by its amplitude.
        const double own = cents(chosen, key);
        double sum = 0, weights = 0;
        for (const std::size_t r : sounding) {
            const double apart = cents(r, key) - own;
            if (std::abs(apart) > detunedCopyCents) continue;
            const double weight = std::sqrt(std::max(loudness(r, key), 0.0));
            sum += weight * apart;
            weights += weight;
        }
        if (weights > 0) c.mixCents[static_cast<std::size_t>(key)] = sum / weights;
    }
    return c;
}

// The key nearest to `key` whose entry is not `none`, the lower one first.
std::size_t nearestFilled(const std::array<std::size_t, keyCount>& byKey, int key) {
    for (int d = 0; d < keyCount; ++d) {
        for (const int k : {key - d, key + d})
            if (k >= 0 && k < keyCount && byKey[static_cast<std::size_t>(k)] != none) return byKey[static_cast<std::size_t>(k)];
    }
    return none;
}

// The frames a region plays and its loop within them, its addresses offset.
struct Span {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::optional<std::pair<std::int64_t, std::int64_t>> loop;
    bool clipped = false;  // offsets that reach beyond the sample, kept within it
};

Span spanOf(const FontSample& s, const Values& v) {
    constexpr std::int64_t coarse = 32768;
    Span out;
    const std::int64_t start = std::int64_t{s.start} + v[startAddrsOffset] + coarse * v[startAddrsCoarseOffset];
    const std::int64_t end = std::int64_t{s.end} + v[endAddrsOffset] + coarse * v[endAddrsCoarseOffset];
    out.start = std::clamp<std::int64_t>(start, s.start, s.end);
    out.end = std::clamp<std::int64_t>(end, out.start, s.end);
    out.clipped = out.start != start || out.end != end;
    const int mode = v[sampleModes] & 3;
    if (mode == 1 || mode == 3) {
        const std::int64_t loopStart =
            std::int64_t{s.startLoop} + v[startloopAddrsOffset] + coarse * v[startloopAddrsCoarseOffset];
        const std::int64_t loopEnd = std::int64_t{s.endLoop} + v[endloopAddrsOffset] + coarse * v[endloopAddrsCoarseOffset];
        const std::int64_t ls = std::clamp(loopStart, out.start, out.end);
        const std::int64_t le = std::clamp(loopEnd, ls, out.end);
        if (le > ls) out.loop = std::pair{ls - out.start, le - out.start};
    }
    return out;
}

// The notes one preset gives, one line a cause, in a fixed order.
class Notes {
public:
    void add(const std::string& line) {
        if (seen_.insert(line).second) lines_.push_back(line);
    }
    [[nodiscard]] std::vector<std::string> lines() && { return std::move(lines_); }

private:
    std::set<std::string> seen_;
    std::vector<std::string> lines_;
};

// What the region asks for that an XI does not hold. A drum plays its one
// key only, so its scale tuning and an unpitched sample are held.
void noteLosses(const SoundFont& font, const Region& r, Notes& notes, bool drum) {
    const Values& v = r.values;
    if (v[modLfoToFilterFc] != 0 || v[modEnvToFilterFc] != 0)
        notes.add("low-pass filter's movement (envelope, LFO): not kept, its cutoff held where the envelope takes it "
                  "on average over a note's first half second");
    if (v[modLfoToPitch] != 0 || v[vibLfoToPitch] != 0 || v[modLfoToVolume] != 0)
        notes.add("LFOs (vibrato, tremolo): not kept");
    if (v[modEnvToPitch] != 0 || v[modEnvToFilterFc] != 0) notes.add("modulation envelope: not kept");
    if (r.modulated) notes.add("the font's own modulators: not kept");
    if (v[keynum] >= 0 || v[velocity] >= 0) notes.add("fixed key number or velocity: not kept, each key plays as itself");
    if (v[exclusiveClass] != 0) notes.add("exclusive class: not kept, its notes do not cut each other off");
    if (v[scaleTuning] != 100 && !drum)
        notes.add("scale tuning of " + std::to_string(v[scaleTuning]) + " cents a key: played at 100, a semitone a key");
    if ((v[sampleModes] & 3) == 3) notes.add("loop with a release part (loop mode 3): the loop plays on after key-up");
    const FontSample& s = font.samples[r.sample];
    if (v[overridingRootKey] < 0 && s.originalPitch > 127 && !drum)
        notes.add(sampleText(font, r.sample) + " is unpitched: key 60 plays it as recorded, a semitone a key");
    if (font.sampleLowBytes) notes.add("24-bit sample data: 16 bits kept");
}

// ---- the volume envelope ----

constexpr double ticksPerSecond = 50;
// The bank's slowest envelope rate moves full scale (64) in this many ticks;
// its slowest fadeout reaches silence in 64 ticks, what an XI fadeout of 512 asks.
constexpr double slowestFullScaleTicks = 148;
constexpr int slowestFadeout = 512;
constexpr int fullLevel = 64;

double seconds(int timecents) { return std::exp2(timecents / 1200.0); }

std::string secondsText(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

// "attack of 4.00 s: 2.96 s in the bank (1.04 s shorter), its slowest rate"
std::string shortened(const std::string& what, double font, double bank, const std::string& why) {
    return "volume envelope " + what + " of " + secondsText(font) + ": " + secondsText(bank) + " in the bank (" +
           secondsText(font - bank) + " shorter), its slowest " + why;
}

// The region's volume envelope as XI points (ticks of 1/50 s, levels 0 to 64
// in amplitude) ending at the sustain point, which holds until key-up; the
// release becomes the fadeout. The decay falls at a constant rate in dB, so
// it is drawn as a curve through points at equal dB steps, each segment no
// slower than the bank's slowest rate.
void putEnvelope(const Values& v, InstrumentHeader& h, Notes& notes) {
    const double delay = seconds(v[delayVolEnv]);
    const double hold = seconds(v[holdVolEnv]);
    if (delay * ticksPerSecond >= 1) notes.add("volume envelope delay of " + secondsText(delay) + ": not kept, the bank holds no level");
    if (v[keynumToVolEnvHold] != 0 || v[keynumToVolEnvDecay] != 0) notes.add("volume envelope hold and decay scaled by key: taken as at key 60");

    std::vector<std::pair<double, int>> points;  // ticks, level
    const double attack = seconds(v[attackVolEnv]);
    double start = 0;
    std::size_t peak = 0;  // the point at full level, after the attack
    if (attack * ticksPerSecond >= 0.5) {
        peak = 1;
        points.emplace_back(0, 0);
        const double ticks = std::min(attack * ticksPerSecond, slowestFullScaleTicks);
        if (ticks < attack * ticksPerSecond)
            notes.add(shortened("attack", attack, ticks / ticksPerSecond, "rate"));
        start = ticks;
    }
    points.emplace_back(start, fullLevel);

    // The decay: 100 dB in the decay time, down to the sustain level, or to
    // where the XI's level rounds to 0 when that lies below.
    const int sustain = std::clamp(v[sustainVolEnv], 0, 1000);
    const double decay = seconds(v[decayVolEnv]);
    const double silentDb = 20 * std::log10(0.5 / fullLevel);
    const double endDb = std::max(-sustain / 10.0, silentDb);
    // A hold before the decay: the bank holds no level, so it falls for the
    // hold's time at the slowest rate, the least it can, and the decay goes on
    // from there.
    bool held = false;
    if (endDb < 0 && hold * ticksPerSecond >= 1) {
        const int fall = std::min(fullLevel, static_cast<int>(std::ceil(fullLevel * hold * ticksPerSecond / slowestFullScaleTicks)));
        const double ticks = std::min(hold * ticksPerSecond, slowestFullScaleTicks * fall / fullLevel);
        points.emplace_back(start + ticks, fullLevel - fall);
        char fell[96];
        if (fall == fullLevel)
            std::snprintf(fell, sizeof fell, "falls to silence in %.2f s in the bank", ticks / ticksPerSecond);
        else
            std::snprintf(fell, sizeof fell, "falls %.1f dB in the bank", -20 * std::log10(1.0 - static_cast<double>(fall) / fullLevel));
        notes.add("volume envelope hold of " + secondsText(hold) + ": " + fell + ", its slowest rate");
        start += hold * ticksPerSecond;
        held = true;
    }
    if (endDb < 0 && points.back().second > 0) {
        const std::size_t steps = xiMaxEnvelopePoints - points.size();
        double at = points.back().first;
        bool decayed = false;
        for (std::size_t j = 1; j <= steps; ++j) {
            const double db = endDb * static_cast<double>(j) / static_cast<double>(steps);
            // The last step ends at silence exactly, where the level would round either way.
            const bool silence = j == steps && endDb == silentDb;
            const int level = silence ? 0 : static_cast<int>(std::lround(fullLevel * std::pow(10.0, db / 20)));
            // Not above where the hold left the level, nor at it: that would make the hold slower than the slowest rate.
            if (held && level >= points.back().second) continue;
            const double ideal = start + decay * (-db / 100) * ticksPerSecond;
            const double slowest = at + slowestFullScaleTicks * (points.back().second - level) / fullLevel;
            at = std::min(ideal, slowest);
            decayed = true;
            if (level == points.back().second) {
                points.back().first = at;  // the same level later: one point
            } else {
                points.emplace_back(at, level);
            }
        }
        const double fontTime = decay * (-endDb / 100);
        const double bankTime = (at - start) / ticksPerSecond;
        if (decayed && (fontTime - bankTime) * ticksPerSecond >= 1) notes.add(shortened("decay", fontTime, bankTime, "rate"));
    }

    // Whole ticks. Two points on one tick would make a span of no length,
    // which the bank plays as a jump: decay points that fall on one tick are
    // one point, at the last one's level, and a decay leaves the peak a tick later.
    std::vector<std::pair<int, int>> ticks;
    for (std::size_t i = 0; i < points.size(); ++i) {
        int at = static_cast<int>(std::lround(points[i].first));
        if (ticks.empty()) {
            ticks.emplace_back(at, points[i].second);
            continue;
        }
        at = std::max(at, ticks.back().first);
        if (at == ticks.back().first && i > peak + 1) {
            ticks.back().second = points[i].second;
            continue;
        }
        if (at == ticks.back().first) ++at;
        ticks.emplace_back(at, points[i].second);
    }
    h.volumePointCount = static_cast<std::uint8_t>(ticks.size());
    for (std::size_t i = 0; i < ticks.size(); ++i)
        h.volumeEnvelope[i] = {static_cast<std::uint16_t>(ticks[i].first), static_cast<std::uint16_t>(ticks[i].second)};
    h.volumeSustainPoint = static_cast<std::uint8_t>(ticks.size() - 1);
    h.volumeType = 0x03;

    // The release: 100 dB in the release time, from the sustain level down.
    const double release = seconds(v[releaseVolEnv]) * (1000 - sustain) / 1000.0;
    const double releaseTicks = std::max(release * ticksPerSecond, 0.5);
    h.volumeFadeout = static_cast<std::uint16_t>(std::clamp<long>(std::lround(32768 / releaseTicks), slowestFadeout, 65535));
    const double bankRelease = 32768.0 / h.volumeFadeout / ticksPerSecond;
    if ((release - bankRelease) * ticksPerSecond >= 1) notes.add(shortened("release", release, bankRelease, "fadeout"));
}

// Volume envelope generators, which an XI holds once for all its samples.
bool sameEnvelope(const Values& a, const Values& b) {
    for (const Gen g : {delayVolEnv, attackVolEnv, holdVolEnv, decayVolEnv, sustainVolEnv, releaseVolEnv,
                        keynumToVolEnvHold, keynumToVolEnvDecay})
        if (a[g] != b[g]) return false;
    return true;
}

// The region's level, which goes into its data: the bank carries no sample
// volume. The attenuation counts 0.4 cB a unit and lies within 0 to 1440, as
// the E-mu cards and FluidSynth play it (the format's 1 dB per 10 units is
// what no font is made for). No gain is above 1, so the font's 16-bit frames
// never clip and the whole font keeps its own level: one factor for all (see
// fontGainOf).
double gainOf(const Values& v) {
    const double attenuation = std::clamp(v[initialAttenuation], 0, 1440) * 0.4;
    return std::pow(10.0, -attenuation / 200);
}

// The factor on the whole font's data. A player sounds each half of a stereo
// pair at its own full power, so their mix must carry the power of both, up
// to twice the mean of the two channels where they share nothing; a font with
// stereo samples is taken down 6 dB whole for that, never one preset alone,
// so that its presets keep their balance and no mix clips.
double fontGainOf(const SoundFont& font) {
    const bool stereo = std::any_of(font.samples.begin(), font.samples.end(), [](const FontSample& s) {
        const unsigned type = s.sampleType & 0x7FFFu;
        return type == 2 || type == 4;
    });
    return stereo ? 0.5 : 1.0;
}

double meanSquare(const std::vector<double>& v) {
    double sum = 0;
    for (const double x : v) sum += x * x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

// A volume envelope's energy over a note's first half second: entry i is
// the energy of its first i milliseconds (delay, linear attack, hold, decay
// in dB to the sustain level).
constexpr double energyStep = 0.001;
constexpr std::size_t energySteps = 500;

std::vector<double> envelopeEnergy(const Values& v) {
    const double delay = seconds(v[delayVolEnv]);
    const double attack = seconds(v[attackVolEnv]);
    const double hold = seconds(v[holdVolEnv]);
    const double decay = seconds(v[decayVolEnv]);
    const double sustainDb = std::clamp(v[sustainVolEnv], 0, 1000) / 10.0;
    std::vector<double> sums(energySteps + 1, 0.0);
    for (std::size_t i = 0; i < energySteps; ++i) {
        const double t = (static_cast<double>(i) + 0.5) * energyStep;
        double amplitude = 0;
        if (t < delay) amplitude = 0;
        else if (t < delay + attack) amplitude = (t - delay) / attack;
        else if (t < delay + attack + hold) amplitude = 1;
        else amplitude = std::pow(10.0, -std::min(100 * (t - delay - attack - hold) / decay, sustainDb) / 20);
        sums[i + 1] = sums[i] + amplitude * amplitude * energyStep;
    }
    return sums;
}

// The rate a sample was recorded at; a font that gives none is taken as 44100 Hz.
double recordedRate(const FontSample& s) { return s.sampleRate == 0 ? 44100.0 : s.sampleRate; }

// The key at which a region plays its sample as recorded: the overriding root
// key, else the sample's original pitch, else (unpitched) 60.
int rootKeyOf(const SoundFont& font, const Region& r) {
    const int root = r.values[overridingRootKey];
    if (root >= 0 && root <= 127) return root;
    const FontSample& s = font.samples[r.sample];
    return s.originalPitch <= 127 ? s.originalPitch : 60;
}

// The rate a region plays its sample at on `key`: its pitch.
double playedRate(const SoundFont& font, const Region& r, int key) {
    const FontSample& s = font.samples[r.sample];
    const Values& v = r.values;
    const double semitones =
        (key - rootKeyOf(font, r)) * v[scaleTuning] / 100.0 + v[coarseTune] + (v[fineTune] + s.pitchCorrection) / 100.0;
    return recordedRate(s) * std::exp2(semitones / 12);
}

// How loud a region sounds on `key` over a note's first half second, to
// choose between zones layered on one key: its level and its frames' mean
// square over its volume envelope's energy for as long as it plays there; a
// sample that does not loop ends, and a short one (a chiff over a held tone)
// counts for its length.
double layerEnergy(const SoundFont& font, const Region& r, double meanSquare, const std::vector<double>& envelope, int key) {
    const FontSample& s = font.samples[r.sample];
    const Span span = spanOf(s, r.values);
    const double rate = playedRate(font, r, key);
    const double plays = span.loop ? 1.0 : static_cast<double>(span.end - span.start) / rate;
    const auto steps = static_cast<std::size_t>(std::clamp(std::lround(plays / energyStep), 0L, static_cast<long>(energySteps)));
    const double gain = gainOf(r.values);
    return envelope[steps] * gain * gain * meanSquare;
}

// ---- the low-pass filter ----

// The font's filter as a player sounds it over a note's first half second:
// a resonant two-pole low-pass at initialFilterFc, which the modulation
// envelope moves (taken at its mean) and velocity 100 leaves where it is
// (FluidSynth's default velocity modulator lowers it only for soft notes),
// its resonance the height of its peak, half of which its passband loses.
// An XI has none, so the filter goes into the frames as it sounds on one key.
struct LowPass {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// What player rates the bank is heard at, for a cutoff given in Hz.
constexpr double outputRate = 44100;

bool filtered(const Values& v) {
    return v[initialFilterFc] < 13500 || v[initialFilterQ] > 0 || v[modEnvToFilterFc] != 0;
}

// The modulation envelope's mean over a note's first half second on `key`:
// delay, a linear attack to 1, hold, then a linear decay to the sustain
// level, which lies 0.1 % a unit below 1.
double meanModulation(const Values& v, int key) {
    const double delay = seconds(v[delayModEnv]);
    const double attack = seconds(v[attackModEnv]);
    const double hold = seconds(v[holdModEnv] + v[keynumToModEnvHold] * (60 - key));
    const double decay = seconds(v[decayModEnv] + v[keynumToModEnvDecay] * (60 - key));
    const double sustain = 1 - std::clamp(v[sustainModEnv], 0, 1000) / 1000.0;
    double sum = 0;
    for (std::size_t i = 0; i < energySteps; ++i) {
        const double t = (static_cast<double>(i) + 0.5) * energyStep;
        double level = 0;
        if (t < delay) level = 0;
        else if (t < delay + attack) level = (t - delay) / attack;
        else if (t < delay + attack + hold) level = 1;
        else level = std::max(1 - (t - delay - attack - hold) / decay, sustain);
        sum += level;
    }
    return sum / static_cast<double>(energySteps);
}

// The filter for frames played at `playedRate` on `key`; nothing where the
// font leaves it open.
std::optional<LowPass> lowPassOf(const Values& v, double playedRate, int key) {
    if (!filtered(v)) return std::nullopt;
    const double cents = std::clamp(v[initialFilterFc], 1500, 13500) + v[modEnvToFilterFc] * meanModulation(v, key);
    const double cutoff = std::min(8.176 * std::exp2(cents / 1200.0), 0.45 * outputRate);
    // A resonance of 0 is the plain two-pole's (q 0.707), a peak of q dB over it.
    const double q = std::pow(10.0, (std::clamp(v[initialFilterQ], 0, 960) / 10.0 - 3.01) / 20);
    const double loss = std::sqrt(1 / (std::sqrt(2.0) * q));  // 1 at a resonance of 0
    LowPass f;
    // Above what the frames hold there, the filter passes them but for its loss.
    const double omega = 2 * std::acos(-1.0) * cutoff / playedRate;
    if (omega >= 0.9 * std::acos(-1.0)) {
        f.b0 = loss;
        return f;
    }
    const double alpha = std::sin(omega) / (2 * q);
    const double a0 = 1 + alpha;
    f.b1 = (1 - std::cos(omega)) / a0 * loss;
    f.b0 = f.b2 = f.b1 / 2;
    f.a1 = -2 * std::cos(omega) / a0;
    f.a2 = (1 - alpha) / a0;
    return f;
}

// `frames` through the filter; a loop [first, second) as it sounds after
// enough turns for the filter to settle, so that its end still runs into
// its start.
void applyLowPass(const LowPass& f, std::vector<double>& frames, std::optional<std::pair<std::int64_t, std::int64_t>> loop) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    const auto run = [&](std::vector<double>& out, std::size_t from, std::size_t to, const std::vector<double>& in) {
        for (std::size_t i = from; i < to; ++i) {
            const double x = in[i];
            const double y = f.b0 * x + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
    };
    const std::vector<double> in = frames;
    if (!loop) {
        run(frames, 0, frames.size(), in);
        return;
    }
    const auto start = static_cast<std::size_t>(loop->first);
    const auto end = static_cast<std::size_t>(loop->second);
    run(frames, 0, start, in);
    // The poles' radius gives how long the filter rings: to 1e-6 of a step.
    const double radius = std::sqrt(std::max(f.a2, 0.0));
    const double ringing = radius > 0 && radius < 1 ? std::log(1e-6) / std::log(radius) : 0.0;
    const std::size_t turns = 1 + static_cast<std::size_t>(std::ceil(std::min(ringing, 1e6) / static_cast<double>(end - start)));
    for (std::size_t t = 0; t < turns; ++t) run(frames, start, end, in);
    run(frames, end, frames.size(), in);
}

// The frames a region plays, at its level.
std::vector<double> levelledFrames(ByteFile& file, const SoundFont& font, const Region& r) {
    const FontSample& s = font.samples[r.sample];
    const Span span = spanOf(s, r.values);
    const FontFrames frames = readSampleFrames(file, font, r.sample);
    const double gain = gainOf(r.values);
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(span.end - span.start));
    for (auto f = static_cast<std::size_t>(span.start - s.start); f < static_cast<std::size_t>(span.end - s.start); ++f)
        out.push_back(frames.frames[f] * gain);
    return out;
}

// The XI sample of one region: its frames, loop and tuning. A drum's sample
// is tuned for its own key only, where the font's scale tuning moves it by
// (key - root) * scale cents; elsewhere a semitone a key.
// Its filter goes into its frames as it sounds on `filterKey`.
XiSample xiSampleOf(ByteFile& file, const SoundFont& font, const Region& r, const Region* partner, double fontGain,
                    double mixCents, int filterKey, Notes& notes, std::optional<int> drumKey = std::nullopt) {
    const FontSample& s = font.samples[r.sample];
    const Span span = spanOf(s, r.values);
    if (span.clipped) notes.add(sampleText(font, r.sample) + ": address offsets reach beyond it, kept within it");
    XiSample x;
    if (s.inRom()) {
        notes.add(sampleText(font, r.sample) + " lies in a ROM, not in the font: silent");
    } else {
        if (span.end - span.start > std::numeric_limits<std::int32_t>::max() / 2)
            failUnsupportedInput(sampleText(font, r.sample) + " is too long for an XI sample (at most " +
                                 std::to_string(std::numeric_limits<std::int32_t>::max() / 2) + " frames)");
        std::vector<double> mixed = levelledFrames(file, font, r);
        double gain = fontGain;
        if (partner) {
            // The mean of the two channels, raised to the power of both
            // (at most twice: the font's factor keeps it from clipping).
            notes.add("stereo pairs: their two channels mixed into one");
            if (font.samples[partner->sample].inRom()) {
                notes.add(sampleText(font, partner->sample) + " lies in a ROM, not in the font: left out of its pair");
            } else {
                const std::vector<double> other = levelledFrames(file, font, *partner);
                const double bothPower = meanSquare(mixed) + meanSquare(other);
                for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = (mixed[i] + (i < other.size() ? other[i] : 0.0)) / 2;
                const double meanPower = meanSquare(mixed);
                if (meanPower > 0) gain *= std::min(2.0, std::sqrt(bothPower / meanPower));
            }
        }
        if (const std::optional<LowPass> lowPass = lowPassOf(r.values, playedRate(font, r, filterKey), filterKey)) {
            applyLowPass(*lowPass, mixed, span.loop);
            notes.add(drumKey ? "low-pass filter: fixed into the sample data"
                              : "low-pass filter: fixed into each sample as it sounds on the middle one of its keys; "
                                "on the others its cutoff moves with the key");
        }
        for (double& m : mixed) m *= gain;
        std::vector<std::uint16_t> values;
        values.reserve(mixed.size());
        for (const double m : mixed) {
            const long value = std::lround(m);
            values.push_back(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp<long>(value, -32768, 32767))));
        }
        x.data = deltaCode16(values);
    }
    const auto frameCount = static_cast<std::int64_t>(x.data.size() / 2);
    x.header.length = static_cast<std::int32_t>(frameCount * 2);
    std::uint8_t type = 0x10;
    if (span.loop && span.loop->second <= frameCount) {
        x.header.loopStart = static_cast<std::int32_t>(span.loop->first * 2);
        x.header.loopLength = static_cast<std::int32_t>((span.loop->second - span.loop->first) * 2);
        type |= 0x01;
    }
    x.header.sampleType = type;

    const Values& v = r.values;
    int root = rootKeyOf(font, r);
    double cents = v[coarseTune] * 100.0 + v[fineTune] + s.pitchCorrection + mixCents;
    if (drumKey) {
        cents += (*drumKey - root) * static_cast<double>(v[scaleTuning]);
        root = *drumKey;
    }
    if (s.sampleRate == 0) {
        notes.add(sampleText(font, r.sample) + " gives no sample rate: taken as 44100 Hz");
    }
    const Tuning tuning = tuningFor(recordedRate(s), root, -cents);
    if (tuning.clamped) notes.add(sampleText(font, r.sample) + ": its pitch lies beyond the XI's tuning range");
    x.header.relativeNote = tuning.relativeNote;
    x.header.finetune = tuning.finetune;
    x.trailer.name = paddedField<22>(cleanText(s.name.bytes()).substr(0, 22), ' ');
    return x;
}

// "layered zones detuned from each other: the loudest kept at their mix's pitch, -4.5 cents from its own"
std::string detunedText(double cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", cents);
    return std::string("layered zones detuned from each other: the loudest kept at their mix's pitch, ") + text +
           " cents from its own";
}

// The zone each key sounds at velocity 100: of layered zones, the loudest.
KeyChoice loudestByKey(ByteFile& file, const SoundFont& font, const std::vector<Region>& regions) {
    // The mean square of the frames each region plays, through its filter
    // as it sounds in the middle of its keys: a dark layer sounds quieter.
    std::map<std::size_t, double> meanSquares;  // by region
    const auto meanSquareOf = [&](std::size_t index) {
        const auto known = meanSquares.find(index);
        if (known != meanSquares.end()) return known->second;
        const Region& r = regions[index];
        const FontSample& s = font.samples[r.sample];
        double sum = 0;
        std::size_t count = 0;
        if (!s.inRom()) {
            const Span span = spanOf(s, r.values);
            const FontFrames frames = readSampleFrames(file, font, r.sample);
            std::vector<double> played(frames.frames.begin() + (span.start - s.start), frames.frames.begin() + (span.end - s.start));
            const int key = std::clamp((r.keys.low + r.keys.high) / 2, firstXiKey, firstXiKey + xiNoteCount - 1);
            if (const std::optional<LowPass> lowPass = lowPassOf(r.values, playedRate(font, r, key), key))
                applyLowPass(*lowPass, played, span.loop);
            for (const double x : played) sum += x * x;
            count = played.size();
        }
        return meanSquares[index] = count == 0 ? 0.0 : sum / static_cast<double>(count);
    };
    std::map<std::size_t, std::vector<double>> envelopes;  // by region
    return chooseByKey(regions, [&](std::size_t r, int key) {
        auto envelope = envelopes.find(r);
        if (envelope == envelopes.end()) envelope = envelopes.emplace(r, envelopeEnergy(regions[r].values)).first;
        return layerEnergy(font, regions[r], meanSquareOf(r), envelope->second, key);
    }, [&](std::size_t r, int key) { return 1200 * std::log2(playedRate(font, regions[r], key)); });
}

std::optional<ImportedInstrument> instrumentOf(ByteFile& file, const SoundFont& font, const FontPreset& preset) {
    std::vector<Region> regions = regionsOf(font, preset);
    pairStereo(font, regions);
    KeyChoice choice = loudestByKey(file, font, regions);
    ImportedInstrument in;
    in.number = preset.preset + 1;
    in.program = preset.preset + 1;
    in.name = cleanText(preset.name.bytes());
    Notes notes;
    if (choice.otherVelocities) notes.add("velocity layers: the zones that sound at velocity 100 kept");
    if (!choice.layered.empty()) notes.add("layered zones on " + keyList(choice.layered) + ": the loudest kept");

    // Zones that differ only in their ranges make one XI sample.
    const auto partnerSample = [&regions](std::size_t i) {
        return regions[i].partner ? std::optional{regions[*regions[i].partner].sample} : std::nullopt;
    };
    for (std::size_t& r : choice.region) {
        if (r == none) continue;
        for (std::size_t same = 0; same < r; ++same)
            if (regions[same].sample == regions[r].sample && regions[same].values == regions[r].values &&
                partnerSample(same) == partnerSample(r)) {
                r = same;
                break;
            }
    }
    // The regions that the XI's notes reach, the most keys first.
    const auto noteKeys = [](auto each) {
        for (int k = firstXiKey; k < firstXiKey + xiNoteCount; ++k) each(k, static_cast<std::size_t>(k));
    };
    std::map<std::size_t, int> keysOf;
    noteKeys([&](int, std::size_t k) {
        if (choice.region[k] != none) ++keysOf[choice.region[k]];
    });
    if (keysOf.empty()) return std::nullopt;
    std::vector<std::size_t> kept;
    for (const auto& [r, count] : keysOf) kept.push_back(r);
    std::stable_sort(kept.begin(), kept.end(), [&keysOf](std::size_t a, std::size_t b) { return keysOf[a] > keysOf[b]; });
    std::array<std::size_t, keyCount> played = choice.region;
    if (kept.size() > xiMaxSamples) {
        const std::set<std::size_t> keep(kept.begin(), kept.begin() + xiMaxSamples);
        std::array<std::size_t, keyCount> onlyKept{};
        onlyKept.fill(none);
        std::vector<int> moved;
        noteKeys([&](int key, std::size_t k) {
            if (keep.count(played[k]) != 0) onlyKept[k] = played[k];
            else if (played[k] != none) moved.push_back(key);
        });
        for (const int k : moved) played[static_cast<std::size_t>(k)] = nearestFilled(onlyKept, k);
        notes.add(std::to_string(kept.size()) + " zones: the " + std::to_string(xiMaxSamples) +
                  " covering the most keys kept, " + keyList(moved) + play(moved) + " the nearest kept one");
        kept.resize(xiMaxSamples);
    }
    const std::size_t widest = kept.front();
    // XI samples in key order, so the map reads upward.
    std::sort(kept.begin(), kept.end(), [&regions](std::size_t a, std::size_t b) {
        return regions[a].keys.low != regions[b].keys.low ? regions[a].keys.low < regions[b].keys.low : a < b;
    });
    std::map<std::size_t, std::uint8_t> slot;
    for (std::size_t i = 0; i < kept.size(); ++i) slot[kept[i]] = static_cast<std::uint8_t>(i);

    // What each key gets in the bank: XI note n is key n + 11, a key silent
    // in the font the nearest key's sample; keys below and above the 96 notes
    // take the edge notes' samples.
    std::array<std::size_t, keyCount> inNotes{};
    inNotes.fill(none);
    noteKeys([&](int, std::size_t k) { inNotes[k] = played[k]; });
    std::array<std::size_t, keyCount> filled{};
    for (int k = 0; k < keyCount; ++k) filled[static_cast<std::size_t>(k)] = nearestFilled(inNotes, k);
    std::vector<int> silent, edge;
    for (int k = 0; k < keyCount; ++k) {
        const int note = std::clamp(k - firstXiKey + 1, 1, xiNoteCount);
        const std::size_t gets = filled[static_cast<std::size_t>(note - 1 + firstXiKey)];
        const std::size_t own = played[static_cast<std::size_t>(k)];
        if (own == none)
            silent.push_back(k);
        else if (own != gets)
            edge.push_back(k);
    }
    for (int note = 1; note <= xiNoteCount; ++note)
        in.xi.header.sampleMap[static_cast<std::size_t>(note - 1)] = slot[filled[static_cast<std::size_t>(note - 1 + firstXiKey)]];
    if (!silent.empty()) notes.add(keyList(silent) + ", silent in the font," + play(silent) + " the nearest key's sample");
    if (!edge.empty())
        notes.add(keyList(edge) + play(edge) + " the sample of the XI's edge note (key " + std::to_string(firstXiKey) + " or " +
                  std::to_string(firstXiKey + xiNoteCount - 1) + (edge.size() == 1 ? "), not its own" : "), not their own"));

    for (const std::size_t r : kept) noteLosses(font, regions[r], notes, false);
    putEnvelope(regions[widest].values, in.xi.header, notes);
    for (const std::size_t r : kept)
        if (!sameEnvelope(regions[r].values, regions[widest].values))
            notes.add("volume envelopes differ between zones: the one of the zone covering the most keys kept");
    // Each sample at its layers' mean pitch over the keys it is chosen for,
    // its filter as on the middle one of them.
    std::map<std::size_t, std::pair<double, int>> mixOf;
    std::map<std::size_t, std::vector<int>> ownKeys;
    noteKeys([&](int key, std::size_t k) {
        if (choice.region[k] == none) return;
        auto& [sum, count] = mixOf[choice.region[k]];
        sum += choice.mixCents[k];
        ++count;
        ownKeys[choice.region[k]].push_back(key);
    });
    const auto middleKey = [&](std::size_t r) {
        const std::vector<int>& keys = ownKeys[r];
        return keys.empty() ? (regions[r].keys.low + regions[r].keys.high) / 2 : keys[keys.size() / 2];
    };
    double retuned = 0;
    for (auto& [r, mix] : mixOf) {
        mix.first = mix.second == 0 ? 0.0 : mix.first / mix.second;
        if (std::abs(mix.first) > std::abs(retuned)) retuned = mix.first;
    }
    if (std::abs(retuned) >= 0.5) notes.add(detunedText(retuned));
    for (const std::size_t r : kept) {
        const Region* partner = regions[r].partner ? &regions[*regions[r].partner] : nullptr;
        in.xi.samples.push_back(
            xiSampleOf(file, font, regions[r], partner, fontGainOf(font), mixOf[r].first, middleKey(r), notes));
        in.sampleRates.push_back(recordedRate(font.samples[regions[r].sample]));
    }
    in.xi.file = xiFileHeader(in.name.substr(0, 22), xiTrackerName);
    in.notes = std::move(notes).lines();
    return in;
}

// Drum key `key` of a kit: the region that sounds there at velocity 100,
// its sample on every note of the XI, named as the font names that sample.
ImportedInstrument drumOf(ByteFile& file, const SoundFont& font, const std::vector<Region>& regions,
                          const KeyChoice& choice, int key) {
    const auto k = static_cast<std::size_t>(key);
    const Region& r = regions[choice.region[k]];
    ImportedInstrument in;
    in.number = key;
    in.name = cleanText(font.samples[r.sample].name.bytes());
    Notes notes;
    if (choice.otherVelocity[k]) notes.add("velocity layers: the zones that sound at velocity 100 kept");
    if (std::find(choice.layered.begin(), choice.layered.end(), key) != choice.layered.end())
        notes.add("layered zones on " + keyList({key}) + ": the loudest kept");
    noteLosses(font, r, notes, true);
    // Only this key plays, so hold and decay scaled by key are taken at it.
    Values envelope = r.values;
    envelope[holdVolEnv] += envelope[keynumToVolEnvHold] * (60 - key);
    envelope[decayVolEnv] += envelope[keynumToVolEnvDecay] * (60 - key);
    envelope[keynumToVolEnvHold] = envelope[keynumToVolEnvDecay] = 0;
    putEnvelope(envelope, in.xi.header, notes);
    const Region* partner = r.partner ? &regions[*r.partner] : nullptr;
    const double mix = choice.mixCents[k];
    if (std::abs(mix) >= 0.5) notes.add(detunedText(mix));
    in.xi.samples.push_back(xiSampleOf(file, font, r, partner, fontGainOf(font), mix, key, notes, key));
    // The rate it was recorded at, not the one it would play key 60 at, which its own key's tuning makes far higher.
    in.sampleRates.push_back(recordedRate(font.samples[r.sample]));
    in.xi.file = xiFileHeader(in.name.substr(0, 22), xiTrackerName);
    in.notes = std::move(notes).lines();
    return in;
}

// What stands for an instrument's frames once they are dropped: a hash of
// its whole XI, to tell the font read again from the one first read.
std::size_t fingerprintOf(const XiInstrumentFile& xi) {
    const std::vector<std::uint8_t> bytes = encodeXiFile(xi);
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Drops the frames of `in`, which `make` made from the font, and keeps
// `make` to make them again from the file opened anew. The font must then
// be as long as it was and give what it gave: one changed or gone in
// between stops the run as a failed read.
template <typename Make>
void leaveFramesOut(ImportedInstrument& in, const FontSource& source, std::int64_t fontSize, Make make) {
    const std::size_t fingerprint = fingerprintOf(in.xi);
    if (source.measureKeptEnergy) in.keptEnergy = keptEnergyOf(in.xi, in.sampleRates);
    for (XiSample& sample : in.xi.samples) {
        in.leftOutBytes += static_cast<std::int64_t>(sample.data.size());
        std::vector<std::uint8_t>().swap(sample.data);
    }
    in.withFrames = [source, make, fingerprint, fontSize]() {
        ByteFile file = ByteFile::openForReading(source.files, source.hostPath, source.shownName);
        std::optional<ImportedInstrument> again;
        try {
            if (file.size() == fontSize) again = make(file);
        } catch (const Stop& stop) {
            if (stop.exitCode() != exitUnsupportedInput) throw;
        }
        if (!again || fingerprintOf(again->xi) != fingerprint)
            failFileOperation("read", source.shownName, "it changed since it was first read");
        return std::move(again->xi);
    };
}

// A kit's zones and the one each key plays, kept for making its keys' frames again.
struct KitLayout {
    std::vector<Region> regions;
    KeyChoice keys;
};

// Preset `preset` of bank 128, a key at a time; nothing when the font has
// no such kit or none of its keys sounds, which is refused only when asked for.
std::optional<ImportedKit> kitOf(ByteFile& file, const std::shared_ptr<const SoundFont>& shared, const FontSource& source,
                                 const KitChoice& choice) {
    const SoundFont& font = *shared;
    if (!choice.preset) return std::nullopt;
    const std::string named = "kit " + std::to_string(*choice.preset) + " (preset " + std::to_string(*choice.preset) +
                              " of bank 128)";
    const auto preset = std::find_if(font.presets.begin(), font.presets.end(), [&choice](const FontPreset& p) {
        return p.bank == drumBank && p.preset == *choice.preset;
    });
    if (preset == font.presets.end()) {
        if (choice.asked) failUnsupportedInput("no " + named);
        return std::nullopt;
    }
    auto layout = std::make_shared<KitLayout>();
    layout->regions = regionsOf(font, *preset);
    pairStereo(font, layout->regions);
    layout->keys = loudestByKey(file, font, layout->regions);
    ImportedKit kit;
    kit.preset = *choice.preset;
    kit.name = cleanText(preset->name.bytes());
    for (int key = 0; key < keyCount; ++key) {
        if (layout->keys.region[static_cast<std::size_t>(key)] == none) continue;
        kit.keys.push_back(drumOf(file, font, layout->regions, layout->keys, key));
        leaveFramesOut(kit.keys.back(), source, file.size(),
                       [shared, layout = std::shared_ptr<const KitLayout>(layout), key](ByteFile& again) {
                           return std::optional{drumOf(again, *shared, layout->regions, layout->keys, key)};
                       });
    }
    if (kit.keys.empty()) {
        if (choice.asked) failUnsupportedInput(named + " sounds no key");
        return std::nullopt;
    }
    return kit;
}

// The presets of `bank` as instruments, from the font's header records, and the kit.
ImportedFile importFont(ByteFile& file, const std::shared_ptr<const SoundFont>& shared, const FontSource& source, int bank,
                        const KitChoice& kitChoice) {
    const SoundFont& font = *shared;
    ImportedFile out;
    out.title = cleanText(font.name.bytes());
    const std::string minor = std::to_string(font.versionMinor);
    out.format = "SoundFont " + std::to_string(font.versionMajor) + "." + (minor.size() < 2 ? "0" : "") + minor;
    std::vector<const FontPreset*> presets;
    std::set<int> seen;
    for (const FontPreset& p : font.presets)
        if (p.bank == bank && p.preset < 128 && seen.insert(p.preset).second) presets.push_back(&p);
    std::sort(presets.begin(), presets.end(), [](const FontPreset* a, const FontPreset* b) { return a->preset < b->preset; });
    out.kit = kitOf(file, shared, source, kitChoice);
    // A font of drums only gives its kit.
    if (presets.empty() && !out.kit) failUnsupportedInput("no preset in bank " + std::to_string(bank));
    for (const FontPreset* p : presets) {
        if (auto in = instrumentOf(file, font, *p)) {
            out.instruments.push_back(std::move(*in));
            leaveFramesOut(out.instruments.back(), source, file.size(),
                           [shared, p](ByteFile& again) { return instrumentOf(again, *shared, *p); });
        } else {
            ++out.emptySlots;
        }
    }
    if (out.instruments.empty() && !out.kit)
        failUnsupportedInput("no preset in bank " + std::to_string(bank) + " sounds a note");
    return out;
}

}  // namespace

bool looksLikeSoundFont(const std::uint8_t* bytes, std::size_t size) {
    return size >= 12 && std::equal(bytes, bytes + 4, "RIFF") && std::equal(bytes + 8, bytes + 12, "sfbk");
}

ImportedFile importSoundFont(ByteFile& file, const FontSource& source, int bank, const KitChoice& kit) {
    // What is wrong with the font is said with its name.
    try {
        return importFont(file, std::make_shared<const SoundFont>(readSoundFont(file)), source, bank, kit);
    } catch (const Stop& stop) {
        if (stop.exitCode() != exitUnsupportedInput) throw;
        failUnsupportedInput(source.shownName + ": " + stop.message());
    }
}

}  // namespace fenwaro
