#pragma once

// SoundFont 2 presets as XI instruments: one XI a preset, and one a key of
// a drum kit, its zones combined as a SoundFont player combines them for a
// note at velocity 100, and what an XI cannot hold chosen and said, one line
// a cause.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/byte_file.h"
#include "host/file_system.h"
#include "import/imported.h"

namespace fenwaro {

// Whether the bytes begin as a SoundFont does: a RIFF form of type "sfbk".
[[nodiscard]] bool looksLikeSoundFont(const std::uint8_t* bytes, std::size_t size);

// Which kit of bank 128 to take: preset `preset`, or none. A kit asked for
// that the font lacks is refused; the one taken unasked is left out.
struct KitChoice {
    std::optional<int> preset = 0;
    bool asked = false;
};

// Where the font is opened again to make an instrument's frames once more;
// the file system must outlive the instruments.
struct FontSource {
    FileSystem& files;
    std::string hostPath;
    std::string shownName;
    // For --fit: each instrument's `keptEnergy` measured before its frames
    // are dropped, so that the fit need not make them again for it.
    bool measureKeptEnergy = false;
};

// The melodic presets of `bank` (0 unless asked) as XI instruments,
// numbered and given the program of their preset number + 1, and the keys
// that sound in the chosen kit, each key's XI playing its sample at the
// font's pitch for that key. Each instrument holds its samples' headers
// without their frames, which its `withFrames` makes again from `source`.
// A font that breaks its layout, or that has neither a preset in that bank
// nor the kit, is refused with a Stop naming the source's shown name.
[[nodiscard]] ImportedFile importSoundFont(ByteFile& file, const FontSource& source, int bank,
                                           const KitChoice& kit = {});

}  // namespace fenwaro
