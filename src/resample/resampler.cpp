#include "resample/resampler.h"

#include <memory>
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
    soxr_error_t error = nullptr;
    const std::unique_ptr<soxr, decltype(&soxr_delete)> resampler(
        soxr_create(1.0, ratio, 1, &error, &io, &quality, nullptr), &soxr_delete);
    auto fail = [](soxr_error_t e) { throw Stop(exitStoppedWithoutResult, std::string("libsoxr could not resample: ") + e); };
    if (error != nullptr) fail(error);
    // The input in one piece, then the end of input (a null input) until the
    // filter has given all it holds: soxr_oneshot can stop short of that. The
    // output starts at input frame 0; frames past its end stay silent.
    std::size_t used = 0;
    std::size_t made = 0;
    while (made < outFrames) {
        const bool inputLeft = used < in.size();
        std::size_t took = 0;
        std::size_t gave = 0;
        error = soxr_process(resampler.get(), inputLeft ? in.data() + used : nullptr, inputLeft ? in.size() - used : 0,
                             &took, out.data() + made, outFrames - made, &gave);
        if (error != nullptr) fail(error);
        used += took;
        made += gave;
        if (!inputLeft && gave == 0) break;
    }
    return out;
}

#else

bool resamplerBuiltIn() { return false; }

std::vector<float> resampleFrames(const std::vector<float>&, double, std::size_t) {
    throw Stop(exitStoppedWithoutResult, "this build has no resampler (it was built without libsoxr)");
}

#endif

}  // namespace fenwaro
