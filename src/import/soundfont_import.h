#pragma once

// SoundFont 2 presets as XI instruments: one XI a preset, its zones
// combined as a SoundFont player combines them for a note at velocity 100,
// and what an XI cannot hold chosen and said, one line a cause.

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/byte_file.h"
#include "import/imported.h"

namespace fenwaro {

// Whether the bytes begin as a SoundFont does: a RIFF form of type "sfbk".
[[nodiscard]] bool looksLikeSoundFont(const std::uint8_t* bytes, std::size_t size);

// The melodic presets of `bank` (0 unless asked) as XI instruments,
// numbered and given the program of their preset number + 1. A font that
// breaks its layout, or that has no preset in that bank, is refused with a
// Stop naming `shownName`.
[[nodiscard]] ImportedFile importSoundFont(ByteFile& file, const std::string& shownName, int bank);

}  // namespace fenwaro
