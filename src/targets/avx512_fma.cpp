// pow(x, 0.5) as sqrt(x), where that is provably the same double, eight
// lanes at a time for CPUs with AVX-512 (F, DQ, BW, VL) and FMA: their sqrt
// of eight lanes takes the time of four lanes' on the narrower registers.
// The fused multiply-add here is used on purpose, for the exact residual of
// the test in frechet/roots.h; this file holds no other arithmetic of the
// results. Not on Windows, as the AVX-512 band kernel (cpu.h).
#include "../exact_fp.h"

#include "../frechet/roots.h"
#include "avx512-isa.h"

#if defined(QUORVEL_SQRT_ROOTS) && defined(QUORVEL_SQRT_ROOTS_AVX512)

#include <cmath>
#include <cstdint>

QUORVEL_AVX512_BEGIN(QUORVEL_WITH_FMA(QUORVEL_ISA_AVX512))

namespace quorvel {
namespace frechet {

namespace {

// Roots of eight costs (never -0.0 or NaN): sqrt in every lane, and the
// lanes that pow must take instead.
[[gnu::always_inline]] inline __m512d sqrtLanes(__m512d x, __mmask8 *powLanes) {
  // Zero and the bound 2^-900 are told by the bits of x: a CPU set to treat
  // subnormals as zero would take a subnormal for zero, where pow does not.
  const __m512i bits = _mm512_castpd_si512(x);
  // Written with a mask of every lane (the same instructions): g++ 12's
  // unmasked forms read an undefined register and warn of it.
  const __mmask8 all = 0xff;
  const __m512d s = _mm512_mask_sqrt_pd(x, all, x);
  const __m512d e = _mm512_fnmadd_pd(s, s, x);  // x - s * s, exact
  const __m512d u = _mm512_sub_pd(
      s, _mm512_castsi512_pd(_mm512_sub_epi64(_mm512_castpd_si512(s), _mm512_set1_epi64(1))));
  const __m512d exponent = _mm512_abs_pd(_mm512_mask_getexp_pd(x, all, x));  // |e|, x normal
  const __m512d c = _mm512_sub_pd(_mm512_set1_pd(kSqrtBoundAtZero),
                                  _mm512_mul_pd(_mm512_set1_pd(kSqrtBoundPerExponent), exponent));
  const __m512d bound = _mm512_mul_pd(_mm512_mul_pd(c, s), u);
  // +Inf: e is NaN, unordered, which the test lets take sqrt (as it would
  // NaN, which no cost is).
  const __mmask8 notTiny =
      _mm512_cmpge_epu64_mask(bits, _mm512_set1_epi64(static_cast<long long>(kSqrtTinyBits)));
  const __mmask8 farFromMidpoint =
      _mm512_mask_cmp_pd_mask(notTiny, _mm512_abs_pd(e), bound, _CMP_NGT_UQ);
  *powLanes = _mm512_mask_test_epi64_mask(static_cast<__mmask8>(~farFromMidpoint), bits, bits);
  return s;
}

// Lanes set in each eight-bit mask: a load, where counting the bits takes
// a dozen instructions without the POPCNT instruction (which the CPU check
// does not ask for).
struct LaneCounts {
  unsigned char of[256];
};
constexpr LaneCounts laneCounts() {
  LaneCounts counts{};
  for (int m = 1; m < 256; ++m) {
    counts.of[m] = static_cast<unsigned char>((m & 1) + counts.of[m >> 1]);
  }
  return counts;
}
constexpr LaneCounts kLaneCounts = laneCounts();

// Roots of the eight values from `at` but those outside `valid` (which are
// read as zeros and left alone); the positions of the lanes that take pow
// are appended to nearAt, counting from `positions`.
[[gnu::always_inline]] inline void rootVector(double *at, __mmask8 valid, __m256i positions,
                                              std::int32_t *nearAt, std::size_t *near) {
  __mmask8 powLanes;
  const __m512d s = sqrtLanes(_mm512_maskz_loadu_pd(valid, at), &powLanes);
  _mm512_mask_storeu_pd(at, static_cast<__mmask8>(valid & ~powLanes), s);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(nearAt + *near),
                      _mm256_maskz_compress_epi32(powLanes, positions));
  *near += kLaneCounts.of[powLanes];
}

}  // namespace

// The lanes near a midpoint keep x in place (the store of s skips them) and
// their positions are packed into a list, with no branch on which lanes
// they are (that is unpredictable): pow takes the list after each chunk. A
// last vector of fewer than eight values reads zeros past them, whose roots
// call no pow and are not stored.
void sqrtRootsAvx512(double *values, std::size_t n) {
  constexpr std::size_t kChunk = 256;  // values
  alignas(32) std::int32_t nearAt[kChunk + 8];
  for (std::size_t k = 0; k < n; k += kChunk) {
    const std::size_t count = n - k < kChunk ? n - k : kChunk;
    double *chunk = values + k;
    std::size_t near = 0, j = 0;
    __m256i positions = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i step = _mm256_set1_epi32(8);
    // Two vectors a turn: the loop's own instructions are a fifth of its
    // body at one.
    for (; j + 16 <= count; j += 16) {
      rootVector(chunk + j, 0xff, positions, nearAt, &near);
      rootVector(chunk + j + 8, 0xff, _mm256_add_epi32(positions, step), nearAt, &near);
      positions = _mm256_add_epi32(positions, _mm256_add_epi32(step, step));
    }
    for (; j + 8 <= count; j += 8) {
      rootVector(chunk + j, 0xff, positions, nearAt, &near);
      positions = _mm256_add_epi32(positions, step);
    }
    if (j < count) {
      rootVector(chunk + j, static_cast<__mmask8>((1u << (count - j)) - 1), positions, nearAt,
                 &near);
    }
    for (std::size_t c = 0; c < near; ++c) chunk[nearAt[c]] = std::pow(chunk[nearAt[c]], 0.5);
  }
}

unsigned sqrtRootsAvx512TakePow(const double *x) {
  __mmask8 powLanes;
  sqrtLanes(_mm512_loadu_pd(x), &powLanes);
  return powLanes;
}

}  // namespace frechet
}  // namespace quorvel

QUORVEL_AVX512_END

#endif
