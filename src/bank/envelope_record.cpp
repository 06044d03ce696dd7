/*
 * Turns the volume envelope in the state's instrument header into one ENVP chunk.
 * writeEnvelopeRecord counts the key ranges, has the limits checked, builds the record in memory
 * and only then opens the chunk. The builder indexes points without testing them, so
 * checkEnvelopeLimits must have passed. Levels and rates come from the portable or the extended
 * form, as figuresFromTable fixes at compile time.
 */
#include "bank/envelope_record.h"

#include <string>

#include "bank/chunk_writer.h"
#include "bank/bank_figures.h"
#include "bank/extended_figures.h"
#include "bank/portable_figures.h"
#include "host/stop.h"

namespace fenwaro {

namespace {

constexpr int maxEnvelopePoints = 12;
// 16448 / 64 * 255 is exactly 65535; 16449 would give about 65539.
constexpr std::uint16_t maxEnvelopeValue = 16448;  // its level still fits 16 bits

bool envelopeIsOn(const InstrumentHeader& h) { return (h.volumeType & 0x01) != 0; }

}  // namespace

void checkEnvelopeLimits(const ConverterState& state) {
    const InstrumentHeader& h = state.instrumentHeader;
    // The builder reads no points of an envelope that is off, so they may hold anything.
    if (!envelopeIsOn(h)) return;
    const std::string file = "ERROR: " + state.xiFile.shownPath() + ": volume envelope ";
    const int count = h.volumePointCount;
    if (count < 1 || count > maxEnvelopePoints)
        failUnsupportedInput(file + "has " + std::to_string(count) + " points, not 1 to 12!");
    // Tested even when the sustain flag 0x02 is clear, since the record is split at this point
    // either way.
    if (h.volumeSustainPoint >= count)
        failUnsupportedInput(file + "sustain point " + std::to_string(h.volumeSustainPoint) +
                             " is not one of its " + std::to_string(count) + " points!");
    for (int j = 0; j < count; ++j) {
        const XiEnvelopePoint& p = h.volumeEnvelope[static_cast<std::size_t>(j)];
        // Equal ticks pass. A step back from tick 10 to 4 would wrap to 65530 ticks in
        // segmentRate.
        if (j > 0 && p.tick < h.volumeEnvelope[static_cast<std::size_t>(j - 1)].tick)
            failUnsupportedInput(file + "point " + std::to_string(j) + " lies before the point ahead of it!");
        if (p.value > maxEnvelopeValue)
            failUnsupportedInput(file + "point " + std::to_string(j) + " has the volume " + std::to_string(p.value) +
                                 ", above 16448!");
    }
}

std::uint8_t countKeyRanges(const InstrumentHeader& header) {
    // A sample that comes back starts a new range: 1, 1, 2, 1 counts 3. At most 96, so the byte
    // holds it.
    int ranges = 1;
    for (int note = 2; note <= 96; ++note) {
        if (header.sampleOfNote(note) != header.sampleOfNote(note - 1)) ++ranges;
    }
    return static_cast<std::uint8_t>(ranges);
}

std::uint16_t envelopeLevel(std::uint16_t volume) {
    if constexpr (figuresFromTable) return portableEnvelopeLevel(volume);
    return extendedEnvelopeLevel(volume);
}

// From volume 64 to 0 over 50 ticks, the extended form has 255 levels in 1 s: 255 / 44100 * 512 is
// about 2.96, so step 3 with multiplier index 3.
std::uint16_t packedRate(std::uint16_t from, std::uint16_t to, std::uint16_t ticks) {
    if constexpr (figuresFromTable) return portablePackedRate(from, to, ticks);
    return extendedPackedRate(from, to, ticks);
}

std::uint16_t segmentRate(const InstrumentHeader& header, int a, int b) {
    const XiEnvelopePoint& from = header.volumeEnvelope[static_cast<std::size_t>(a)];
    const XiEnvelopePoint& to = header.volumeEnvelope[static_cast<std::size_t>(b)];
    return packedRate(from.value, to.value, static_cast<std::uint16_t>(to.tick - from.tick));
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
        record.points.push_back(envelopeOffPoint);
        return record;
    }
    const int count = h.volumePointCount;
    const int sustain = h.volumeSustainPoint;
    // The sustain point belongs to the attack: 5 points with sustain point 2 give 3 attack and 2
    // release points.
    record.body.attackPointCount = static_cast<std::uint16_t>(sustain + 1);
    record.body.releasePointCount = static_cast<std::uint16_t>(count - sustain - 1);
    record.body.flatLevel = 0;
    record.body.flatRate = 0;
    // One straight span from the sustain point to the last, whatever lies between. If they are the
    // same point, the span has no ticks.
    record.body.releaseRate = segmentRate(h, sustain, count - 1);
    // No span leads into the first point, so its rate is fixed; each later point carries the rate
    // of the span that ends at it.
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

    // Body and points are joined to go out in one write after the head.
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
