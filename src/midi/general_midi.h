#pragma once

// The names General MIDI level 1 gives its 128 programs and the keys of its
// percussion channel, for people reading what a bank holds or lacks.

#include <string>
#include <string_view>

namespace fenwaro {

// The program's name, programs counted 0 to 127 as MIDI sends them (0 is
// "Acoustic Grand Piano"); empty outside that range.
[[nodiscard]] std::string_view generalMidiProgramName(int program0to127);

// The percussion key's name, keys 35 ("Acoustic Bass Drum") to 81 ("Open
// Triangle"); empty for every other key.
[[nodiscard]] std::string_view generalMidiDrumName(int key);

// "drum key 36 (Bass Drum 1)", or "drum key 20" for a key without a name.
[[nodiscard]] std::string drumKeyText(int key);

// A bank's program 0 to 255 as people read it: "program 1 (Acoustic Grand
// Piano)" for 0, "drum key 36 (Bass Drum 1)" for 128 + 36.
[[nodiscard]] std::string generalMidiProgramText(int program0to255);

}  // namespace fenwaro
