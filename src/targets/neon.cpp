// The vector kernels for arm64: two doubles a vector. Advanced SIMD is part
// of the architecture, so every aarch64 CPU runs them and nothing is asked.
#include "../exact_fp.h"

#include "../distance/scans.h"
#include "../frechet/wavefront.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include <cfloat>
#include <cmath>
#include <cstddef>

namespace quorvel {
namespace neon {
#define QUORVEL_SIMD_NEON
#include "simd.h"
#include "../distance/scans_impl.h"
#include "../frechet/wavefront_impl.h"
}  // namespace neon

namespace frechet {
double wavefrontNeon(const WavefrontJob &job) { return neon::run(job); }
}  // namespace frechet

namespace distance {
extern const Scans kNeonScans = {neon::squaresSum, neon::absSum, neon::canberraSum,
                                 neon::largestAbsDifference, neon::binaryCounts};
}  // namespace distance

}  // namespace quorvel

#endif
