#pragma once

// Builds FastTracker 2 XI instrument files from a few fields, for the
// project's tests, examples and benchmarks; the bytes come from the
// product's XI writer (src/xiwrite).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "format/xi_layout.h"
#include "xiwrite/xi_writer.h"

namespace xibuild {

struct Sample {
    std::vector<std::uint8_t> data;      // the delta-coded bytes as stored in the file
    std::optional<std::int32_t> length;  // defaults to data.size()
    std::int32_t loopStart = 0;
    std::int32_t loopLength = 0;
    std::uint8_t volume = 64;
    std::int8_t finetune = 0;
    std::uint8_t type = 0;  // bits 0-1 loop mode, bit 4 16-bit
    std::uint8_t reserved = 0;
    std::uint8_t panning = 128;
    std::int8_t relativeNote = 0;
    std::string name = "sample";
};

struct Instrument {
    std::string name = "fenwaro test";
    std::array<std::uint8_t, 96> sampleMap{};
    std::vector<std::pair<std::uint16_t, std::uint16_t>> volumeEnvelope;  // (tick, value)
    std::optional<std::uint8_t> volumePointCount;                        // defaults to the envelope's size
    std::uint8_t volumeSustainPoint = 0;
    std::uint8_t volumeType = 0;
    std::uint16_t volumeFadeout = 0;
    // The fields the converter passes over, for files that carry them.
    std::uint8_t volumeLoopStart = 0;
    std::uint8_t volumeLoopEnd = 0;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> panningEnvelope;
    std::uint8_t panningSustainPoint = 0;
    std::uint8_t panningLoopStart = 0;
    std::uint8_t panningLoopEnd = 0;
    std::uint8_t panningType = 0;
    std::uint8_t vibratoType = 0;
    std::uint8_t vibratoSweep = 0;
    std::uint8_t vibratoDepth = 0;
    std::uint8_t vibratoRate = 0;
    std::vector<Sample> samples;
    std::optional<std::uint16_t> sampleCount;  // defaults to samples.size()
};

std::vector<std::uint8_t> build(const Instrument& instrument);
// The same instrument as the product's XI writer takes it.
fenwaro::XiInstrumentFile xiFileOf(const Instrument& instrument);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Delta coding of plain sample values, as XI files store them.
std::vector<std::uint8_t> deltas8(const std::vector<std::uint8_t>& values);
std::vector<std::uint8_t> deltas16(const std::vector<std::uint16_t>& values);

// A map giving notes [first, last] (1-based) to one sample.
void mapNotes(Instrument& instrument, int first, int last, std::uint8_t sample);

}  // namespace xibuild
