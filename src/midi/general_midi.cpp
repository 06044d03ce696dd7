/*
 * Turns program and percussion key numbers into names by indexing two fixed tables, and into
 * display text built on those lookups. The two name functions check the range and give an empty
 * view for a number their table does not cover; the two text functions take that empty view as the
 * sign to print the number alone. A bank's program number is split at 128: the lower half goes to
 * the program table, the rest to the drum text. Nothing here changes after start-up, so the calls
 * need no order.
 */
#include "midi/general_midi.h"

#include <array>

namespace fenwaro {

namespace {

// As the General MIDI System Level 1 sound set lists them.
constexpr std::array<std::string_view, 128> programNames = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavi",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone",
    "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ",
    "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)", "Electric Guitar (clean)",
    "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar harmonics",
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass",
    "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
    "String Ensemble 1", "String Ensemble 2", "SynthStrings 1", "SynthStrings 2",
    "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "SynthBrass 1", "SynthBrass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax",
    "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute",
    "Blown Bottle", "Shakuhachi", "Whistle", "Ocarina",
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)",
    "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass + lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)",
    "Pad 5 (bowed)", "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)",
    "FX 5 (brightness)", "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bag pipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock",
    "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal",
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};

// The key that entry 0 of the drum table stands for. It must move together with the table's first
// entry, or every drum name shifts.
constexpr int firstDrumKey = 35;
// Keys 35 to 81 of the percussion key map.
constexpr std::array<std::string_view, 47> drumNames = {
    "Acoustic Bass Drum", "Bass Drum 1", "Side Stick", "Acoustic Snare", "Hand Clap",
    "Electric Snare", "Low Floor Tom", "Closed Hi Hat", "High Floor Tom", "Pedal Hi-Hat",
    "Low Tom", "Open Hi-Hat", "Low-Mid Tom", "Hi-Mid Tom", "Crash Cymbal 1",
    "High Tom", "Ride Cymbal 1", "Chinese Cymbal", "Ride Bell", "Tambourine",
    "Splash Cymbal", "Cowbell", "Crash Cymbal 2", "Vibraslap", "Ride Cymbal 2",
    "Hi Bongo", "Low Bongo", "Mute Hi Conga", "Open Hi Conga", "Low Conga",
    "High Timbale", "Low Timbale", "High Agogo", "Low Agogo", "Cabasa",
    "Maracas", "Short Whistle", "Long Whistle", "Short Guiro", "Long Guiro",
    "Claves", "Hi Wood Block", "Low Wood Block", "Mute Cuica", "Open Cuica",
    "Mute Triangle", "Open Triangle",
};

}  // namespace

std::string_view generalMidiProgramName(int program0to127) {
    // Tested as a signed int before the cast below, since a negative number cast to size_t would
    // become a huge index.
    if (program0to127 < 0 || program0to127 >= static_cast<int>(programNames.size())) return {};
    // The view points into a string literal, so it stays valid for the whole run and the caller
    // frees nothing.
    return programNames[static_cast<std::size_t>(program0to127)];
}

std::string_view generalMidiDrumName(int key) {
    // Key 38 gives index 3, "Acoustic Snare"; key 34 gives -1 and key 82 gives 47, both turned
    // away by the next check.
    const int i = key - firstDrumKey;
    if (i < 0 || i >= static_cast<int>(drumNames.size())) return {};
    return drumNames[static_cast<std::size_t>(i)];
}

std::string drumKeyText(int key) {
    std::string text = "drum key " + std::to_string(key);
    const std::string_view name = generalMidiDrumName(key);
    // The view is copied into a string because + does not join a std::string and a string_view
    // before C++26.
    if (!name.empty()) text += " (" + std::string(name) + ")";
    return text;
}

std::string generalMidiProgramText(int program0to255) {
    // Must come before the program text: 163 becomes key 35, "drum key 35 (Acoustic Bass Drum)",
    // while 128 becomes key 0, which has no name.
    if (program0to255 >= 128) return drumKeyText(program0to255 - 128);
    // Shown counted from 1, but the lookup below takes the number counted from 0: 127 reads
    // "program 128 (Gunshot)".
    std::string text = "program " + std::to_string(program0to255 + 1);
    const std::string_view name = generalMidiProgramName(program0to255);
    if (!name.empty()) text += " (" + std::string(name) + ")";
    return text;
}

}  // namespace fenwaro
