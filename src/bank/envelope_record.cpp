#include "bank/envelope_record.h"

#include <cmath>
#include <string>

#include "bank/chunk_writer.h"
#include "bank/extended_math.h"
#include "host/stop.h"

namespace fenwaro {

namespace {

constexpr int maxEnvelopePoints = 12;
constexpr std::uint16_t maxEnvelopeValue = 16448;  // its level still fits 16 bits
constexpr std::uint16_t slowestRate = 3 * 64 + 1;  // scale 3, step 1: one level every 512 frames

bool envelopeIsOn(const InstrumentHeader& h) { return (h.volumeType & 0x01) != 0; }

// An envelope the record cannot express stops the run before the ENVP chunk is begun.
void checkEnvelopeLimits(const ConverterState& state) {
    const InstrumentHeader& h = state.instrumentHeader;
    if (!envelopeIsOn(h)) return;
    const std::string file = "ERROR: " + state.xiFile.shownPath() + ": volume envelope ";
    const int count = h.volumePointCount;
    if (count < 1 || count > maxEnvelopePoints)
        failUnsupportedInput(file + "has " + std::to_string(count) + " points, not 1 to 12!");
    if (h.volumeSustainPoint >= count)
        failUnsupportedInput(file + "sustain point " + std::to_string(h.volumeSustainPoint) +
                             " is not one of its " + std::to_string(count) + " points!");
    for (int j = 0; j < count; ++j) {
        const XiEnvelopePoint& p = h.volumeEnvelope[static_cast<std::size_t>(j)];
        if (j > 0 && p.tick < h.volumeEnvelope[static_cast<std::size_t>(j - 1)].tick)
            failUnsupportedInput(file + "point " + std::to_string(j) + " lies before the point ahead of it!");
        if (p.value > maxEnvelopeValue)
            failUnsupportedInput(file + "point " + std::to_string(j) + " has the volume " + std::to_string(p.value) +
                                 ", above 16448!");
    }
}

long double scaledVolume(std::uint16_t value) { return value / 64.0L * 255.0L; }

}  // namespace

std::uint8_t countKeyRanges(const InstrumentHeader& header) {
    int ranges = 1;
    for (int note = 2; note <= 96; ++note) {
        if (header.sampleOfNote(note) != header.sampleOfNote(note - 1)) ++ranges;
    }
    return static_cast<std::uint8_t>(ranges);
}

std::uint16_t envelopeLevel(std::uint16_t volume) {
    return static_cast<std::uint16_t>(roundHalfEven(scaledVolume(volume)));
}

std::uint16_t segmentRate(const InstrumentHeader& header, int a, int b) {
    const XiEnvelopePoint& from = header.volumeEnvelope[static_cast<std::size_t>(a)];
    const XiEnvelopePoint& to = header.volumeEnvelope[static_cast<std::size_t>(b)];
    const auto ticks = static_cast<std::uint16_t>(to.tick - from.tick);
    // A span of no length has no rate; 0 is also what a span gets that no multiplier can express.
    if (ticks == 0) return 0;
    const long double segmentTime = roundTo40Bits(ticks / 50.0L);
    const long double levelChange = roundTo40Bits(std::fabs(scaledVolume(to.value) - scaledVolume(from.value)));
    static constexpr long double multipliers[4] = {1.0L, 8.0L, 64.0L, 512.0L};
    long double slowest = 0;
    for (int k = 3; k >= 0; --k) {
        const long double candidate = roundTo40Bits(levelChange / (segmentTime * 44100.0L) * multipliers[k]);
        if (k == 3) slowest = candidate;
        if (candidate >= 1.0L && candidate <= 63.0L) {
            const auto step = static_cast<std::uint16_t>(roundHalfEven(candidate));
            return static_cast<std::uint16_t>(k * 64 + (step & 0x3F));
        }
    }
    // A fade slower than the slowest rate still fades, at that rate, rather
    // than jump; only a span too steep for any rate is left to jump.
    if (levelChange > 0 && slowest < 1.0L) return slowestRate;
    return 0;
}

EnvelopeRecord buildEnvelopeRecord(const ConverterState& state) {
    const InstrumentHeader& h = state.instrumentHeader;
    EnvelopeRecord record;
    record.head.instrumentCode = instrumentCodeOf(state.bankNumber, state.programNumber);
    // The chunk holds this one record, whose key limit 255 serves every key.
    record.head.envelopeCount = 1;
    const bool on = envelopeIsOn(h);
    record.head.sustainMode = on && (h.volumeType & 0x02) == 0 ? 1 : 2;
    if (!on) {
        record.points.push_back(EnvelopePoint{255, 63});
        return record;
    }
    const int count = h.volumePointCount;
    const int sustain = h.volumeSustainPoint;
    record.body.attackPointCount = static_cast<std::uint16_t>(sustain + 1);
    record.body.releasePointCount = static_cast<std::uint16_t>(count - sustain - 1);
    record.body.flatLevel = 0;
    record.body.flatRate = 0;
    record.body.releaseRate = segmentRate(h, sustain, count - 1);
    record.points.push_back(EnvelopePoint{envelopeLevel(h.volumeEnvelope[0].value), 63});
    for (int j = 1; j < count; ++j) {
        record.points.push_back(
            EnvelopePoint{envelopeLevel(h.volumeEnvelope[static_cast<std::size_t>(j)].value), segmentRate(h, j - 1, j)});
    }
    return record;
}

void writeEnvelopeRecord(ConverterState& state) {
    state.rangeCount = countKeyRanges(state.instrumentHeader);
    checkEnvelopeLimits(state);
    const EnvelopeRecord record = buildEnvelopeRecord(state);

    std::vector<std::uint8_t> rest;
    const auto body = encodeRecord(record.body);
    rest.insert(rest.end(), body.begin(), body.end());
    for (const EnvelopePoint& point : record.points) {
        const auto bytes = encodeRecord(point);
        rest.insert(rest.end(), bytes.begin(), bytes.end());
    }
    const auto head = encodeRecord(record.head);

    ByteFile& fff = state.fffFile;
    openChunk(state, fff, "ENVP", 4);
    // A short write ends the run: going on would leave a chunk that swallows
    // or cuts its neighbours.
    if (fff.write(head.data(), head.size()) < head.size()) {
        state.console.line("Error: Out of HD space!");
        stopProgram();
    }
    if (fff.write(rest.data(), rest.size()) < rest.size()) {
        state.console.line("2Error: Out of HD space!");
        stopProgram();
    }
    closeChunk(state, fff);
}

}  // namespace fenwaro
