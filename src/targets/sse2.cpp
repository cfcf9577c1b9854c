// The vector kernels for x86-64's baseline, SSE2: two doubles a vector.
#include "../exact_fp.h"

#include "../cpu.h"
#include "../distance/scans.h"
#include "../frechet/band.h"

#if defined(QUORVEL_X86_64)

#include <emmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace quorvel {
namespace sse2 {
#define QUORVEL_SIMD_SSE2
#include "simd-inl.h"
#include "../distance/scans-inl.h"
#include "../frechet/band-inl.h"
#include "../frechet/small-inl.h"
}  // namespace sse2

namespace frechet {
double bandSse2(const BandJob &job) { return sse2::runBands(job); }
double smallSse2(const BandJob &job) { return sse2::runSmall(job); }
double smallValuesSse2(const double *X, const double *Y, int nX, int nY, bool maxMode) {
  return sse2::runSmallValues(X, Y, nX, nY, maxMode);
}
}  // namespace frechet

namespace distance {
extern const Scans kSse2Scans = {sse2::squaresSum, sse2::absSum, sse2::canberraSum,
                                 sse2::largestAbsDifference, sse2::binaryCounts};
}  // namespace distance

}  // namespace quorvel

#endif
