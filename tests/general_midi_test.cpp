// The General MIDI names, against the published General MIDI level 1 lists.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "midi/general_midi.h"

using namespace fenwaro;

namespace {

TEST(GeneralMidi, ProgramNames) {
    // Programs as MIDI sends them, 0 to 127; the list counts them from 1.
    const std::pair<int, const char*> table[] = {
        {0, "Acoustic Grand Piano"}, {24, "Acoustic Guitar (nylon)"}, {40, "Violin"}, {80, "Lead 1 (square)"},
        {87, "Lead 8 (bass + lead)"}, {103, "FX 8 (sci-fi)"}, {127, "Gunshot"}, {-1, ""}, {128, ""},
    };
    // The last two rows, -1 and 128, lie just outside the range and must give an empty name.
    for (const auto& [program, name] : table) EXPECT_EQ(generalMidiProgramName(program), name) << program;
    // 128 names, none missing, none twice.
    std::set<std::string_view> names;
    for (int p = 0; p < 128; ++p) names.insert(generalMidiProgramName(p));
    EXPECT_EQ(names.size(), 128u);
    // The size check alone would miss one blank name, since an empty string counts as a distinct
    // entry.
    EXPECT_FALSE(names.count(""));
}

TEST(GeneralMidi, DrumNames) {
    // Keys 34 and 82 border the named range; 0 and 127 are valid MIDI keys without a drum name.
    const std::pair<int, const char*> table[] = {
        {35, "Acoustic Bass Drum"}, {36, "Bass Drum 1"}, {38, "Acoustic Snare"}, {42, "Closed Hi Hat"},
        {46, "Open Hi-Hat"},        {56, "Cowbell"},     {81, "Open Triangle"},  {34, ""}, {82, ""}, {0, ""}, {127, ""},
    };
    for (const auto& [key, name] : table) EXPECT_EQ(generalMidiDrumName(key), name) << key;
    std::set<std::string_view> names;
    for (int k = 35; k <= 81; ++k) names.insert(generalMidiDrumName(k));
    // Keys 35 to 81 inclusive make 81 - 35 + 1 = 47, so a repeated name would shrink the set.
    EXPECT_EQ(names.size(), 47u);
    EXPECT_FALSE(names.count(""));
    EXPECT_EQ(drumKeyText(36), "drum key 36 (Bass Drum 1)");
    // A key without a name drops the parentheses.
    EXPECT_EQ(drumKeyText(20), "drum key 20");
    EXPECT_EQ(generalMidiProgramText(0), "program 1 (Acoustic Grand Piano)");
    // Drum keys follow the 128 programs in one numbering: 209 - 128 gives key 81, without the 1
    // added to programs.
    EXPECT_EQ(generalMidiProgramText(128 + 81), "drum key 81 (Open Triangle)");
}

}  // namespace
