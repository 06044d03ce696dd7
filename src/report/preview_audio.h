#pragma once

// Previews for the report: a rendered note as a small WAV file in memory,
// encoded with libsndfile when the build has it.

#include <optional>
#include <string>
#include <vector>

namespace fenwaro {

// Whether this build can encode previews.
[[nodiscard]] bool previewsAvailable();

// Interleaved stereo frames at 44,100 Hz (1.0 full scale) as a mono 16-bit
// WAV file at 22,050 Hz; nothing when previews are not available.
[[nodiscard]] std::optional<std::string> previewWav(const std::vector<float>& stereo);

// The bytes in base64, for a data URI.
[[nodiscard]] std::string base64(const std::string& bytes);

}  // namespace fenwaro
