// The vector kernels for arm64: two doubles a vector. Advanced SIMD is part
// of the architecture, so every aarch64 CPU runs them and nothing is asked.
#include "../exact_fp.h"

#include "../distance/scans.h"
#include "../frechet/band.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace quorvel {
namespace neon {
#define QUORVEL_SIMD_NEON
#include "simd-inl.h"
#include "../distance/scans-inl.h"
#include "../frechet/band-inl.h"
#include "../frechet/small-inl.h"
}  // namespace neon

namespace frechet {
double bandNeon(const BandJob &job) { return neon::runBands(job); }
double smallNeon(const BandJob &job) { return neon::runSmall(job); }
double smallValuesNeon(const double *X, const double *Y, int nX, int nY, bool maxMode) {
  return neon::runSmallValues(X, Y, nX, nY, maxMode);
}
}  // namespace frechet

namespace distance {
extern const Scans kNeonScans = {neon::squaresSum, neon::absSum, neon::canberraSum,
                                 neon::largestAbsDifference, neon::binaryCounts};
}  // namespace distance

}  // namespace quorvel

#endif
