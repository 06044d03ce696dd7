#pragma once

// What fenwaro-import takes out of one input file: its instruments as XI
// files in memory, each with the lines that say what did not come along.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/sample_fit.h"
#include "xiwrite/xi_writer.h"

namespace fenwaro {

struct ImportedInstrument {
    int number = 0;                  // 1-based in the input file
    // The program it must have (a SoundFont preset's number + 1); without
    // one it takes the next program in order.
    std::optional<int> program;
    std::string name;                // as the file names it, cleaned for display
    XiInstrumentFile xi;
    // A SoundFont's instrument holds its samples' headers only, so that a
    // font costs one preset's frames at a time: `withFrames` makes the whole
    // XI again from the font, read again, just before it is written, and
    // stops the run as a failed read when the font changed since.
    std::function<XiInstrumentFile()> withFrames;
    std::int64_t leftOutBytes = 0;  // the frames' bytes `xi` leaves out
    // The rate each sample was recorded at, where the input says (--fit halves it).
    std::vector<double> sampleRates;
    // What each sample keeps at each lower rate, where it was measured while
    // the frames were at hand (a font's instrument, for --fit).
    std::optional<std::vector<KeptEnergy>> keptEnergy;
    std::vector<std::string> notes;  // what the XI (or the bank) does not carry, one line each
};

// A SoundFont's drum kit: one instrument a key that sounds, its `number`
// the key, in key order.
struct ImportedKit {
    int preset = 0;  // in bank 128
    std::string name;
    std::vector<ImportedInstrument> keys;
};

struct ImportedFile {
    std::string title;   // the module's title, cleaned; may be empty
    std::string format;  // what the file was read as
    std::vector<ImportedInstrument> instruments;
    std::optional<ImportedKit> kit;
    int emptySlots = 0;  // instruments without sample data, passed over
    // What of the file is not in the result (a module cut short), one line
    // each: the run then ends with the code for a result that lacks part of
    // its input.
    std::vector<std::string> losses;
};

// Printable characters only: line ends and other control characters become
// spaces, and spaces at either end are dropped.
[[nodiscard]] std::string cleanText(const std::string& raw);

// The tracker name of the XI files the importer writes: FastTracker 2's own,
// as the trackers that load XI files expect it.
inline constexpr std::string_view xiTrackerName = "FastTracker v2.00   ";

// "key 3", "keys 3, 5 to 9": a sorted list of keys for the listing's lines.
[[nodiscard]] std::string keyList(const std::vector<int>& keys);

// The first bytes of a fixed text field up to its first zero.
template <std::size_t N>
[[nodiscard]] std::string fieldText(const std::array<std::uint8_t, N>& field) {
    std::string out;
    for (std::uint8_t c : field) {
        if (c == 0) break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// The XI file's size in bytes once written.
[[nodiscard]] std::int64_t xiFileSize(const XiInstrumentFile& xi);
[[nodiscard]] inline std::int64_t xiFileSize(const ImportedInstrument& in) { return xiFileSize(in.xi) + in.leftOutBytes; }

}  // namespace fenwaro
