#pragma once

// Small tracker modules that the tests make themselves: an XM writer laying
// out instruments as FastTracker 2 saves them, and a few bytes each for S3M,
// IT and MOD files of one sample.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "xibuild/xi_builder.h"

namespace testing_support {

struct XmModule {
    std::string title = "test song";
    // A sample whose reserved byte is 0xAD is written packed as ModPlug packs
    // it (ADPCM): its delta bytes, at most 16 different values, become the
    // 16-entry table and two 4-bit indices a byte, low half first.
    std::vector<xibuild::Instrument> instruments;
    std::uint16_t version = 0x0104;
};

// The module's bytes: header, one empty pattern, then each instrument's
// header, its sample headers and their delta-coded data.
std::vector<std::uint8_t> xmBytes(const XmModule& module);

// A one-sample module of the given plain 8-bit data.
struct PlainSample {
    std::string name = "sample";
    std::vector<std::int8_t> values;
    std::uint32_t loopStart = 0;  // in samples
    std::uint32_t loopEnd = 0;    // 0: no loop
    std::uint32_t c5Speed = 8363;
    std::uint8_t volume = 64;
};

// Scream Tracker 3: one sample with its C5 speed, unsigned data.
std::vector<std::uint8_t> s3mBytes(const std::string& title, const PlainSample& sample);
// Impulse Tracker in sample mode: one sample with its C5 speed, signed data.
std::vector<std::uint8_t> itBytes(const std::string& title, const PlainSample& sample);
// A 31-sample ProTracker module ("M.K."), the sample in slot 1.
std::vector<std::uint8_t> modBytes(const std::string& title, const PlainSample& sample, int finetune = 0);
// A 15-sample Soundtracker module (no tag) of up to 15 samples, one empty
// pattern, the samples' data after it in order. Sample lengths are even.
std::vector<std::uint8_t> soundtrackerBytes(const std::string& title, const std::vector<PlainSample>& samples);

// Impulse Tracker in instrument mode: each instrument's keyboard table
// names a sample (1-based, 0 for none) for every one of the 120 keys.
struct ItInstrument {
    std::string name = "instrument";
    std::array<std::uint8_t, 120> keySample{};
};
std::vector<std::uint8_t> itInstrumentBytes(const std::string& title, const std::vector<PlainSample>& samples,
                                            const std::vector<ItInstrument>& instruments);

}  // namespace testing_support
