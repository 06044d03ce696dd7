#pragma once

// Standard MIDI Files (format 0 and 1) read into one time-ordered list of
// channel messages, with every tempo change already applied to the times.
// Every complete track chunk is read, as common players read them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/stop.h"

namespace fenwaro {

// One channel message: status 0x80..0xEF (the channel in its low nibble),
// with its one or two data bytes; data2 is 0 for the one-byte messages
// (program change, channel pressure).
struct MidiMessage {
    double seconds = 0;  // from the start of the song
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

struct MidiSong {
    std::uint16_t format = 0;      // 0 or 1
    std::uint32_t trackCount = 0;  // the MTrk chunks read, whatever the header announces
    // Lines for the user about a file that plays but breaks the format's
    // rules (a header's track count that differs from the tracks found).
    std::vector<std::string> warnings;
    // Every channel message of every track, by time; messages at the same
    // time keep their file order (track by track).
    std::vector<MidiMessage> messages;
    // The time of the last event of any kind (the end-of-track events included).
    double lengthSeconds = 0;
};

// A file that is not a Standard MIDI File, or is cut short, throws Stop
// (exitUnsupportedInput) whose one line says where (a byte offset), in words
// a user can act on.
[[nodiscard]] MidiSong readMidiFile(std::span<const std::uint8_t> bytes);

}  // namespace fenwaro
