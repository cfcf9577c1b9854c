// pow(x, 0.5) as sqrt(x), where that is provably the same double, for CPUs
// with AVX2 and FMA. The fused multiply-add here is used on purpose, for the
// exact residual of the test in frechet/roots.h (which gives the argument);
// this file holds no other arithmetic of the results.
#include "../exact_fp.h"

#include "../frechet/roots.h"
#include "target.h"

#if defined(QUORVEL_SQRT_ROOTS)

#include <immintrin.h>

#include <cstdint>

QUORVEL_TARGET_BEGIN(QUORVEL_WITH_FMA(QUORVEL_ISA_AVX2))

namespace quorvel {
namespace frechet {

namespace {

// Roots of four costs (never -0.0 or NaN): sqrt in every lane, and the mask
// of the lanes that pow must take instead.
[[gnu::always_inline]] inline __m256d sqrtLanes(__m256d x, unsigned *powLanes) {
  // Zero and the bound 2^-900 are told by the bits of x: a CPU set to treat
  // subnormals as zero would take a subnormal for zero, where pow does not.
  const __m256i bits = _mm256_castpd_si256(x);
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d s = _mm256_sqrt_pd(x);
  const __m256d e = _mm256_fnmadd_pd(s, s, x);  // x - s * s, exact
  // The spacing below s.
  const __m256d u = _mm256_sub_pd(
      s, _mm256_castsi256_pd(_mm256_sub_epi64(_mm256_castpd_si256(s), _mm256_set1_epi64x(1))));
  // x's exponent as a double: its 11 bits under the significand of 2^52.
  const __m256d magic = _mm256_set1_pd(0x1p52);
  const __m256d biased =
      _mm256_sub_pd(_mm256_or_pd(_mm256_castsi256_pd(_mm256_srli_epi64(bits, 52)), magic), magic);
  const __m256d exponent = _mm256_andnot_pd(sign, _mm256_sub_pd(biased, _mm256_set1_pd(1023.0)));
  const __m256d c = _mm256_sub_pd(_mm256_set1_pd(kSqrtBoundAtZero),
                                  _mm256_mul_pd(_mm256_set1_pd(kSqrtBoundPerExponent), exponent));
  const __m256d bound = _mm256_mul_pd(_mm256_mul_pd(c, s), u);
  // +Inf: e is NaN, unordered, which the test lets take sqrt (as it would
  // NaN, which no cost is); zero lies below the bound 2^-900.
  const __m256i belowTinyBits = _mm256_set1_epi64x(static_cast<long long>(kSqrtTinyBits) - 1);
  const __m256d farFromMidpoint =
      _mm256_and_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(bits, belowTinyBits)),
                    _mm256_cmp_pd(_mm256_andnot_pd(sign, e), bound, _CMP_NGT_UQ));
  const __m256d zero = _mm256_castsi256_pd(_mm256_cmpeq_epi64(bits, _mm256_setzero_si256()));
  *powLanes = ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_or_pd(farFromMidpoint, zero))) & 15u;
  return s;
}

// The lanes of a four-bit mask, packed: entry m lists the lanes set in m
// first.
alignas(16) constexpr std::int32_t kPackedLanes[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0},
    {1, 2, 0, 0}, {0, 1, 2, 0}, {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0},
    {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3}};

// Lanes set in a four-bit mask.
inline unsigned laneCount(unsigned m) { return 0x4332322132212110ull >> (4 * m) & 15u; }

// Roots of the four values from chunk + j, kept at xs + j; the positions of
// those that take pow are appended to nearAt.
[[gnu::always_inline]] inline void rootVector(double *chunk, std::size_t j, double *xs,
                                              std::int32_t *nearAt, std::size_t *near) {
  const __m256d x = _mm256_loadu_pd(chunk + j);
  unsigned powLanes;
  _mm256_storeu_pd(chunk + j, sqrtLanes(x, &powLanes));
  _mm256_store_pd(xs + j, x);
  const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i *>(kPackedLanes[powLanes]));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(nearAt + *near),
                   _mm_add_epi32(lanes, _mm_set1_epi32(static_cast<int>(j))));
  *near += laneCount(powLanes);
}

}  // namespace

// A chunk's values are kept aside and the positions of those near a
// midpoint packed into a list, with no branch on which lanes they are (that
// is unpredictable): pow takes the list after each chunk.
void sqrtRoots(double *values, std::size_t n) {
  constexpr std::size_t kChunk = 256;  // values
  alignas(32) double xs[kChunk];
  alignas(16) std::int32_t nearAt[kChunk + 4];
  std::size_t k = 0;
  while (n - k >= 4) {
    const std::size_t count = n - k >= kChunk ? kChunk : (n - k) / 4 * 4;
    double *chunk = values + k;
    std::size_t near = 0;
    // Two vectors a turn: the loop's own instructions are a fifth of its
    // body at one.
    std::size_t j = 0;
    for (; j + 8 <= count; j += 8) {
      rootVector(chunk, j, xs, nearAt, &near);
      rootVector(chunk, j + 4, xs, nearAt, &near);
    }
    if (j < count) rootVector(chunk, j, xs, nearAt, &near);
    for (std::size_t c = 0; c < near; ++c) chunk[nearAt[c]] = std::pow(xs[nearAt[c]], 0.5);
    k += count;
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

QUORVEL_TARGET_END

#endif
