// The vector kernels for x86-64's baseline, SSE2: two doubles a vector.
#include "../exact_fp.h"

#include "../cpu.h"
#include "../distance/scans.h"
#include "../frechet/wavefront.h"

#if defined(QUORVEL_X86_64)

#include <emmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstddef>

namespace quorvel {
namespace sse2 {
#define QUORVEL_SIMD_SSE2
#include "../simd.h"
#include "../distance/scans_impl.h"
#include "../frechet/wavefront_impl.h"
}  // namespace sse2

namespace frechet {
double wavefrontSse2(const WavefrontJob &job) { return sse2::run(job); }
}  // namespace frechet

namespace distance {
double largestAbsDifferenceSse2(const double *a, const double *b, int n) {
  return sse2::largestAbsDifference(a, b, n);
}
BinaryCounts binaryCountsSse2(const double *a, const double *b, int n) {
  return sse2::binaryCounts(a, b, n);
}
SumAndMissing squaresSumSse2(const double *a, const double *b, int n) {
  return sse2::squaresSum(a, b, n);
}
SumAndMissing absSumSse2(const double *a, const double *b, int n) {
  return sse2::absSum(a, b, n);
}
SumAndMissing canberraSumSse2(const double *a, const double *b, int n) {
  return sse2::canberraSum(a, b, n);
}
}  // namespace distance

}  // namespace quorvel

#endif
