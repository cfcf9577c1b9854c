// pow(x, 0.5) as sqrt(x), where that is provably the same double, for CPUs
// with AVX2 and FMA. The fused multiply-add here is used on purpose, for an
// exact residual; this file holds no other arithmetic of the results.
//
// The argument. s = sqrt(x) is correctly rounded; r = x^(1/2) exactly. pow
// is within eps(e) ulp of r before its final rounding (roots.h, from its own
// error analysis), so pow(x, 0.5) = s whenever r lies farther than eps(e)
// ulp from the midpoint between s and its neighbour on r's side. The
// residual e = x - s * s is exact under one fused multiply-add (x >= 2^-900,
// far from underflow), and r - s = e / (r + s). Let u be the spacing from s
// to that neighbour: s's successor when e >= 0, its predecessor otherwise
// (half the other spacing at a power of two), so u is also the spacing at r.
// With r + s >= 2s - u/2 >= 2s (1 - 2^-54), |e| <= (1 - 2m) * s * u gives
// |r - s| <= (1/2 - m) u (1 + 2^-53): r is at least m u - 2^-53 u from the
// midpoint. m is the margin sqrtRootMargin(e) = 1.5 eps(e) for x's exponent e,
// less 2^-40 for the roundings of the bound itself. A root within m u of a
// midpoint calls pow (a share of about 2m of the costs: 3.3% near 1), as
// does every x below 2^-900; x = 0 and x = +Inf take sqrt, which gives pow's
// 0 and +Inf.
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

namespace {

// 1 - 2 * sqrtRootMargin(e) = c0 - c1 * |e|, c0 lowered by 2^-40.
constexpr double kBoundAtZero =
    1.0 - 2.0 * kPowBoundSafety * (kPowExpPartUlp + kPowLogPartUlpPerExponent) - 0x1p-40;
constexpr double kBoundPerExponent = 2.0 * kPowBoundSafety * kPowLogPartUlpPerExponent;

// Roots of four costs (never -0.0 or NaN): sqrt in every lane, and the mask
// of the lanes that pow must take instead.
[[gnu::always_inline]] inline __m256d sqrtLanes(__m256d x, unsigned *powLanes) {
  // Zero, +Inf and the bound 2^-900 are told by the bits of x: a CPU set to
  // treat subnormals as zero would take a subnormal for zero, where pow does
  // not.
  const __m256i bits = _mm256_castpd_si256(x);
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d s = _mm256_sqrt_pd(x);
  const __m256d e = _mm256_fnmadd_pd(s, s, x);  // x - s * s, exact
  // The neighbour of s on r's side: the bits of s plus one when e >= 0,
  // else minus one.
  const __m256i upward = _mm256_castpd_si256(_mm256_cmp_pd(e, _mm256_setzero_pd(), _CMP_GE_OQ));
  const __m256i neighbour =
      _mm256_sub_epi64(_mm256_sub_epi64(_mm256_castpd_si256(s), _mm256_set1_epi64x(1)),
                       _mm256_add_epi64(upward, upward));
  const __m256d u = _mm256_andnot_pd(sign, _mm256_sub_pd(_mm256_castsi256_pd(neighbour), s));
  // x's exponent as a double: its 11 bits under the significand of 2^52.
  const __m256d magic = _mm256_set1_pd(0x1p52);
  const __m256d biased =
      _mm256_sub_pd(_mm256_or_pd(_mm256_castsi256_pd(_mm256_srli_epi64(bits, 52)), magic), magic);
  const __m256d exponent = _mm256_andnot_pd(sign, _mm256_sub_pd(biased, _mm256_set1_pd(1023.0)));
  const __m256d c = _mm256_sub_pd(_mm256_set1_pd(kBoundAtZero),
                                  _mm256_mul_pd(_mm256_set1_pd(kBoundPerExponent), exponent));
  const __m256d bound = _mm256_mul_pd(_mm256_mul_pd(c, s), u);
  const __m256i belowTinyBits = _mm256_set1_epi64x(0x07b0000000000000 - 1);  // 2^-900, less one
  const __m256d farFromMidpoint =
      _mm256_and_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(bits, belowTinyBits)),
                    _mm256_cmp_pd(_mm256_andnot_pd(sign, e), bound, _CMP_LE_OQ));
  const __m256d zeroOrInf = _mm256_castsi256_pd(
      _mm256_or_si256(_mm256_cmpeq_epi64(bits, _mm256_setzero_si256()),
                      _mm256_cmpeq_epi64(bits, _mm256_set1_epi64x(0x7ff0000000000000))));
  *powLanes =
      ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_or_pd(farFromMidpoint, zeroOrInf))) & 15u;
  return s;
}

}  // namespace

// The vectors with a value near a midpoint are noted without a branch (which
// lanes they are is unpredictable), a vector at a time, and their values
// given to pow after each chunk.
void sqrtRoots(double *values, std::size_t n) {
  constexpr std::size_t kChunk = 64;  // vectors
  std::size_t nearAt[kChunk];
  unsigned nearLanes[kChunk];
  alignas(32) double nearX[4 * kChunk];
  std::size_t k = 0;
  while (k + 4 <= n) {
    const std::size_t end = n - k >= 4 * kChunk ? k + 4 * kChunk : n - (n - k) % 4;
    std::size_t near = 0;
    for (; k < end; k += 4) {
      const __m256d x = _mm256_loadu_pd(values + k);
      unsigned powLanes;
      _mm256_storeu_pd(values + k, sqrtLanes(x, &powLanes));
      _mm256_store_pd(nearX + 4 * near, x);
      nearAt[near] = k;
      nearLanes[near] = powLanes;
      near += powLanes != 0;
    }
    for (std::size_t c = 0; c < near; ++c) {
      for (unsigned l = 0; l < 4; ++l) {
        if (nearLanes[c] >> l & 1u) values[nearAt[c] + l] = std::pow(nearX[4 * c + l], 0.5);
      }
    }
  }
  for (; k < n; ++k) values[k] = std::pow(values[k], 0.5);
}

unsigned sqrtRootsTakePow(const double *x) {
  unsigned powLanes;
  sqrtLanes(_mm256_loadu_pd(x), &powLanes);
  return powLanes;
}

}  // namespace frechet
}  // namespace quorvel

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

#endif
