// pow(x, 0.5) as sqrt(x), where that is provably the same double, for CPUs
// with AVX2 and FMA. The fused multiply-add here is used on purpose, for an
// exact residual; this file holds no other arithmetic.
//
// The argument. s = sqrt(x) is correctly rounded; r = x^(1/2) exactly. glibc's
// pow errs by at most 0.54 ulp: its result is the nearest double to an
// approximation within 0.04 ulp of r (the spacing of doubles at r). So
// pow(x, 0.5) = s whenever r lies farther than 0.04 ulp from the midpoint
// between s and its neighbour on r's side. The residual e = x - s * s is
// exact under one fused multiply-add (x >= 2^-900, far from underflow), and
// r - s = e / (r + s). Let u be the spacing from s to that neighbour: s's
// successor when e >= 0, its predecessor otherwise (half the other spacing
// at a power of two), so u is also the spacing at r. With r + s >= 2s - u/2,
// |e| <= 0.875 * s * u (rounded up by at most 2^-53 relative) gives
// |r - s| <= 0.4375 u (1 + 2^-52): r is at least 0.0624 u from the midpoint,
// more than 0.04 with a margin of half as much again. About one cost in
// eight fails the test (its root within 0.0625 u of a midpoint) and calls
// pow, as does every x below 2^-900; x = 0 and x = +Inf take sqrt, which
// gives pow's 0 and +Inf.
#include "../exact_fp.h"

#include "../frechet/roots.h"

#if defined(QUORVEL_SQRT_ROOTS)

#include <immintrin.h>

#include <cstdint>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

namespace quorvel {
namespace frechet {

// The values near a midpoint are noted without a branch and given to pow
// after each chunk: which lanes they are is unpredictable.
void sqrtRoots(double *values, std::size_t n) {
  // Zero, +Inf and the bound 2^-900 are told by the bits of x: a CPU set to
  // treat subnormals as zero would take a subnormal for zero, where pow does
  // not. (Costs are never -0.)
  const __m256i zeroBits = _mm256_setzero_si256();
  const __m256i infBits = _mm256_set1_epi64x(0x7ff0000000000000);
  const __m256i belowTinyBits = _mm256_set1_epi64x(0x07b0000000000000 - 1);  // 2^-900, less one
  const __m256d zero = _mm256_setzero_pd();
  const __m256d margin = _mm256_set1_pd(0.875);
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256i one = _mm256_set1_epi64x(1);
  constexpr std::size_t kChunk = 256;
  std::size_t nearAt[kChunk];
  double nearX[kChunk];
  std::size_t k = 0;
  while (k + 4 <= n) {
    const std::size_t end = n - k >= kChunk ? k + kChunk : n - (n - k) % 4;
    std::size_t near = 0;
    for (; k < end; k += 4) {
      const __m256d x = _mm256_loadu_pd(values + k);
      const __m256d s = _mm256_sqrt_pd(x);
      const __m256d e = _mm256_fnmadd_pd(s, s, x);  // x - s * s, exact
      // The neighbour of s on r's side: the bits of s plus one when e >= 0,
      // else minus one.
      const __m256i upward = _mm256_castpd_si256(_mm256_cmp_pd(e, zero, _CMP_GE_OQ));
      const __m256i neighbour = _mm256_sub_epi64(_mm256_sub_epi64(_mm256_castpd_si256(s), one),
                                                 _mm256_add_epi64(upward, upward));
      const __m256d u = _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_castsi256_pd(neighbour), s));
      const __m256d bound = _mm256_mul_pd(_mm256_mul_pd(margin, s), u);
      const __m256i bits = _mm256_castpd_si256(x);
      const __m256d farFromMidpoint =
          _mm256_and_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(bits, belowTinyBits)),
                        _mm256_cmp_pd(_mm256_andnot_pd(sign, e), bound, _CMP_LE_OQ));
      const __m256d zeroOrInf = _mm256_castsi256_pd(
          _mm256_or_si256(_mm256_cmpeq_epi64(bits, zeroBits), _mm256_cmpeq_epi64(bits, infBits)));
      const __m256d exact = _mm256_or_pd(farFromMidpoint, zeroOrInf);
      _mm256_storeu_pd(values + k, s);
      const unsigned nearLanes = ~static_cast<unsigned>(_mm256_movemask_pd(exact)) & 15u;
      alignas(32) double xs[4];
      _mm256_store_pd(xs, x);
      for (int l = 0; l < 4; ++l) {
        nearAt[near] = k + l;
        nearX[near] = xs[l];
        near += nearLanes >> l & 1u;
      }
    }
    for (std::size_t c = 0; c < near; ++c) values[nearAt[c]] = std::pow(nearX[c], 0.5);
  }
  for (; k < n; ++k) values[k] = std::pow(values[k], 0.5);
}

}  // namespace frechet
}  // namespace quorvel

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

#endif
