// The vector kernels for CPUs with AVX2: four doubles a vector. Only this
// file is compiled for AVX2 (never with FMA), inside a namespace of its own
// so that no inline function compiled here can stand in for a baseline one;
// callers ask the CPU first (cpu.h).
#include "../exact_fp.h"

#include "../cpu.h"
#include "../distance/scans.h"
#include "../frechet/band.h"

#if defined(QUORVEL_X86_64)

#include <immintrin.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace quorvel {
namespace avx2 {
#define QUORVEL_SIMD_AVX2
#include "simd-inl.h"
#include "../distance/scans-inl.h"
#include "../frechet/band-inl.h"
#include "../frechet/small-inl.h"
}  // namespace avx2

namespace frechet {
double bandAvx2(const BandJob &job) { return avx2::runBands(job); }
double smallAvx2(const BandJob &job) { return avx2::runSmall(job); }
double smallValuesAvx2(const double *X, const double *Y, int nX, int nY, bool maxMode) {
  return avx2::runSmallValues(X, Y, nX, nY, maxMode);
}
}  // namespace frechet

namespace distance {
extern const Scans kAvx2Scans = {avx2::squaresSum, avx2::absSum, avx2::canberraSum,
                                 avx2::largestAbsDifference, avx2::binaryCounts};
}  // namespace distance

}  // namespace quorvel

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

#endif
