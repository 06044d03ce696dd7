#include "resample/resampler.h"

#include <string>

#include "host/stop.h"

#if defined(FENWARO_HAVE_SOXR)
#include <soxr.h>
#endif

namespace fenwaro {

#if defined(FENWARO_HAVE_SOXR)

bool resamplerBuiltIn() { return true; }

std::vector<float> resampleFrames(const std::vector<float>& in, double ratio, std::size_t outFrames) {
    std::vector<float> out(outFrames, 0.0f);
    if (in.empty() || outFrames == 0) return out;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    std::size_t used = 0;
    std::size_t made = 0;
    // One call for the whole sample: libsoxr takes the input as it stands and
    // flushes its filter at the end, so frame 0 of the output is input frame 0.
    const soxr_error_t error = soxr_oneshot(1.0, ratio, 1, in.data(), in.size(), &used, out.data(), outFrames, &made,
                                            &io, &quality, nullptr);
    if (error != nullptr) throw Stop(exitStoppedWithoutResult, std::string("libsoxr could not resample: ") + error);
    return out;
}

#else

bool resamplerBuiltIn() { return false; }

std::vector<float> resampleFrames(const std::vector<float>&, double, std::size_t) {
    throw Stop(exitStoppedWithoutResult, "this build has no resampler (it was built without libsoxr)");
}

#endif

}  // namespace fenwaro
