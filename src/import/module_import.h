#pragma once

// Tracker modules into XI instruments: XM modules from their own bytes,
// every other format libxmp reads from libxmp's decoded form.

#include <cstdint>
#include <string>
#include <vector>

#include "import/imported.h"

namespace fenwaro {

// libxmp's note numbers against the XI's 96 notes: XI note 1 is key 12.
inline constexpr int firstXiKey = 12;
inline constexpr int xiNoteCount = 96;
inline constexpr std::size_t xiMaxEnvelopePoints = 12;
inline constexpr std::size_t xiMaxSamples = 16;

// Reads a module. A file that no module reader takes gives nothing (so the
// caller may try it as a recording); a module that is damaged, or that has
// no instrument with sample data, is refused with a Stop naming `shownName`.
[[nodiscard]] std::optional<ImportedFile> importModule(const std::vector<std::uint8_t>& bytes, const std::string& shownName);

// Envelope points (tick, value) reduced to at most `limit`, keeping the
// first and last point and those in `keep`: the point whose removal moves
// the curve least (its distance in value from the line between its
// neighbours) goes first, until few enough are left. Returns the kept
// indices in order.
[[nodiscard]] std::vector<std::size_t> reduceEnvelope(const std::vector<std::pair<int, int>>& points, std::size_t limit,
                                                      const std::vector<std::size_t>& keep);

// Whether a 15-sample Soundtracker module's header is sound: printable
// names, volumes up to 64, a song of 1 to 128 patterns and a file long
// enough for its patterns and its first sample (players play a module whose
// last samples are missing). libxmp's loader takes almost any file for one,
// so this decides instead.
[[nodiscard]] bool isSoundSoundtrackerModule(const std::vector<std::uint8_t>& bytes);

}  // namespace fenwaro
