#pragma once

// Sample frames at another rate, through libsoxr at its very high quality:
// the one place that includes <soxr.h>. A build without libsoxr has the
// declarations but resamples nothing.

#include <cstddef>
#include <vector>

namespace fenwaro {

// Whether this build can resample (it was built with libsoxr).
[[nodiscard]] bool resamplerBuiltIn();

// `in` (one channel, full scale +-1) played back at `ratio` times its rate
// (output rate / input rate): exactly `outFrames` frames, frame n standing at
// input time n / ratio, with silence past the end of what libsoxr gives. A
// failure of libsoxr, or a build without it, stops the run.
[[nodiscard]] std::vector<float> resampleFrames(const std::vector<float>& in, double ratio, std::size_t outFrames);

}  // namespace fenwaro
