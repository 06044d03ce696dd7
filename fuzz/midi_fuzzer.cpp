// Fuzzes the MIDI file reader: the input is the file's bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "midi/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const fenwaro::MidiSong song = fenwaro::readMidiFile(std::span<const std::uint8_t>(data, size));
        // Every message costs at least two bytes of the file (a delta time and a data byte).
        if (song.messages.size() > size / 2) __builtin_trap();
        for (std::size_t i = 1; i < song.messages.size(); ++i) {
            if (song.messages[i].seconds < song.messages[i - 1].seconds) __builtin_trap();
        }
        if (!song.messages.empty() && song.messages.back().seconds > song.lengthSeconds) __builtin_trap();
    } catch (const fenwaro::Stop& stop) {
        if (stop.exitCode() != fenwaro::exitUnsupportedInput) __builtin_trap();
    }
    return 0;
}
