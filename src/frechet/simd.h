// The few vector operations the wavefront needs, one struct per instruction
// set. Only plain IEEE operations: no fused multiply-add, and min/max are
// used only where no NaN and no -0.0 can occur, so the hardware's operand
// rules for them do not matter.
//
// This header is included inside a per-target namespace (see
// wavefront_sse2.cpp, wavefront_avx2.cpp) after the target is switched on.
#if defined(QUORVEL_SIMD_AVX2)

struct Simd {
  using V = __m256d;
  static constexpr int kLanes = 4;
  static V load(const double *p) { return _mm256_loadu_pd(p); }
  // p[3], p[2], p[1], p[0]: the columns of a stretch of an anti-diagonal.
  static V loadReversed(const double *p) {
    return _mm256_permute4x64_pd(_mm256_loadu_pd(p), 0x1b);
  }
  static void store(double *p, V v) { _mm256_storeu_pd(p, v); }
  static V set1(double x) { return _mm256_set1_pd(x); }
  static V steps(double first, double step) {
    return _mm256_setr_pd(first, first + step, first + 2 * step, first + 3 * step);
  }
  static V add(V a, V b) { return _mm256_add_pd(a, b); }
  static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V min(V a, V b) { return _mm256_min_pd(a, b); }
  static V max(V a, V b) { return _mm256_max_pd(a, b); }
  static V abs(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  // Bit k set where lane k has a >= b.
  static unsigned geMask(V a, V b) {
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_GE_OQ)));
  }
};

#elif defined(QUORVEL_SIMD_SSE2)

struct Simd {
  using V = __m128d;
  static constexpr int kLanes = 2;
  static V load(const double *p) { return _mm_loadu_pd(p); }
  static V loadReversed(const double *p) {
    const V v = _mm_loadu_pd(p);
    return _mm_shuffle_pd(v, v, 1);
  }
  static void store(double *p, V v) { _mm_storeu_pd(p, v); }
  static V set1(double x) { return _mm_set1_pd(x); }
  static V steps(double first, double step) { return _mm_setr_pd(first, first + step); }
  static V add(V a, V b) { return _mm_add_pd(a, b); }
  static V sub(V a, V b) { return _mm_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm_mul_pd(a, b); }
  static V min(V a, V b) { return _mm_min_pd(a, b); }
  static V max(V a, V b) { return _mm_max_pd(a, b); }
  static V abs(V a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
  static unsigned geMask(V a, V b) {
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmpge_pd(a, b)));
  }
};

#else
#error "define QUORVEL_SIMD_AVX2 or QUORVEL_SIMD_SSE2 before including simd.h"
#endif
