// The few vector operations the kernels need, one struct per instruction
// set. Only plain IEEE operations, and no fused multiply-add. min(a, b) and
// max(a, b) are a < b ? a : b and a > b ? a : b, lane by lane, and so return
// b when either is a NaN (x86's minpd and maxpd; NEON spells it out): callers
// rely on that only where it is what they mean. minOfCosts and maxOfCosts
// take only numbers in [+0, +Inf], never a NaN or -0.0, where every min and
// max instruction gives those same bits (NEON's fmin and fmax among them).
//
// This header is included inside a per-target namespace (see sse2.cpp,
// avx2.cpp, avx512.cpp, neon.cpp and portable.cpp beside it) after the
// target is switched on.

// Inlined at any optimisation level: R's -O2 weighs the size of a call
// against its gain, and a band's set-up or step out of line costs its
// registers.
#if !defined(QUORVEL_INLINE)
#if defined(__GNUC__)
#define QUORVEL_INLINE inline __attribute__((always_inline))
#define QUORVEL_INLINE_LAMBDA __attribute__((always_inline))
#else
#define QUORVEL_INLINE inline
#define QUORVEL_INLINE_LAMBDA
#endif
#endif

#if defined(QUORVEL_SIMD_AVX512)

// Eight doubles a vector; masks are AVX-512's mask registers. Only what the
// band fill takes. The masked forms of min, max and the lane shift, with
// every lane selected, are the plain instructions; the unmasked intrinsics
// pass gcc 12 an undefined vector, which it warns of.
struct Simd {
  using V = __m512d;
  static constexpr int kLanes = 8;
  static V load(const double *p) { return _mm512_loadu_pd(p); }
  static void store(double *p, V v) { _mm512_storeu_pd(p, v); }
  static V set1(double x) { return _mm512_set1_pd(x); }
  // previous[7], v[0] .. v[6]: the lanes moved up by one.
  static V shiftIn(V previous, V v) {
    const __m512i p = _mm512_castpd_si512(previous);
    return _mm512_castsi512_pd(_mm512_mask_alignr_epi64(p, 0xff, _mm512_castpd_si512(v), p, 7));
  }
  // first + k * step in lane k, as a broadcast and one addition: step is a
  // constant at every call, so k * step is folded (first is never -0.0).
  static V steps(double first, double step) {
    return _mm512_add_pd(
        _mm512_set1_pd(first),
        _mm512_mul_pd(_mm512_set1_pd(step), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7)));
  }
  template <class Lane>
  static QUORVEL_INLINE V fromLanes(const Lane &lane) {
    return _mm512_setr_pd(lane(0), lane(1), lane(2), lane(3), lane(4), lane(5), lane(6), lane(7));
  }
  static V add(V a, V b) { return _mm512_add_pd(a, b); }
  static V sub(V a, V b) { return _mm512_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
  static V rounded(V a) {
#if defined(__clang__) && !defined(QUORVEL_AVX512_EMULATION)  // (plain C++ has no register)
    __asm__("" : "+v"(a));
#endif
    return a;
  }
  static V min(V a, V b) { return _mm512_mask_min_pd(a, 0xff, a, b); }
  static V max(V a, V b) { return _mm512_mask_max_pd(a, 0xff, a, b); }
  static V minOfCosts(V a, V b) { return min(a, b); }
  static V maxOfCosts(V a, V b) { return max(a, b); }
  static V abs(V a) { return _mm512_abs_pd(a); }
  using Mask = __mmask8;
  static Mask eq(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
  static Mask le(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  static Mask both(Mask a, Mask b) { return static_cast<Mask>(a & b); }
  static Mask either(Mask a, Mask b) { return static_cast<Mask>(a | b); }
  static unsigned bits(Mask m) { return m; }
  // Costs alone, whose bit patterns order as 64-bit integers do.
  static Mask sameCost(V a, V b) {
    return _mm512_cmpeq_epi64_mask(_mm512_castpd_si512(a), _mm512_castpd_si512(b));
  }
  static Mask lessCost(V a, V b) {
    return _mm512_cmplt_epi64_mask(_mm512_castpd_si512(a), _mm512_castpd_si512(b));
  }
  // What the distance scans take besides.
  static double lane(V v, int k) {
    alignas(64) double lanes[8];
    _mm512_store_pd(lanes, v);
    return lanes[k];
  }
  // sum + v[0] + ... + v[7], one addition at a time in lane order.
  static double addLanes(double sum, V v) {
    alignas(64) double lanes[8];
    _mm512_store_pd(lanes, v);
    for (int k = 0; k < 8; ++k) sum += lanes[k];
    return sum;
  }
  static V div(V a, V b) { return _mm512_div_pd(a, b); }
  static Mask isNaN(V a) { return _mm512_cmp_pd_mask(a, a, _CMP_UNORD_Q); }
  static Mask firstNotSecond(Mask a, Mask b) { return static_cast<Mask>(a & ~b); }
  static Mask notMask(Mask a) { return static_cast<Mask>(~a); }
  static V select(Mask m, V ifTrue, V ifFalse) { return _mm512_mask_blend_pd(m, ifFalse, ifTrue); }
  // 64-bit lane counters of masks.
  using Counts = __m512i;
  static Counts noCounts() { return _mm512_setzero_si512(); }
  static Counts count(Counts c, Mask m) {
    return _mm512_mask_add_epi64(c, m, c, _mm512_set1_epi64(1));
  }
  static long long total(Counts c) {
    alignas(64) long long lanes[8];
    _mm512_store_si512(lanes, c);
    long long sum = 0;
    for (int k = 0; k < 8; ++k) sum += lanes[k];
    return sum;
  }
};

#elif defined(QUORVEL_SIMD_AVX2)

struct Simd {
  using V = __m256d;
  static constexpr int kLanes = 4;
  static V load(const double *p) { return _mm256_loadu_pd(p); }
  static void store(double *p, V v) { _mm256_storeu_pd(p, v); }
  static double lane(V v, int k) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, v);
    return lanes[k];
  }
  // sum + v[0] + v[1] + v[2] + v[3], one addition at a time in lane order.
  static double addLanes(double sum, V v) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, v);
    sum += lanes[0];
    sum += lanes[1];
    sum += lanes[2];
    sum += lanes[3];
    return sum;
  }
  static V set1(double x) { return _mm256_set1_pd(x); }
  // previous[3], v[0], v[1], v[2]: the lanes moved up by one.
  static V shiftIn(V previous, V v) {
    return _mm256_shuffle_pd(_mm256_permute2f128_pd(previous, v, 0x21), v, 0x5);
  }
  // first + k * step in lane k, as a broadcast and one addition: step is a
  // constant at every call, so k * step is folded (first is never -0.0).
  static V steps(double first, double step) {
    return _mm256_add_pd(_mm256_set1_pd(first),
                         _mm256_mul_pd(_mm256_set1_pd(step), _mm256_setr_pd(0, 1, 2, 3)));
  }
  // lane(k) in lane k, from scalars: no store to memory and load back.
  template <class Lane>
  static QUORVEL_INLINE V fromLanes(const Lane &lane) {
    return _mm256_setr_pd(lane(0), lane(1), lane(2), lane(3));
  }
  static V add(V a, V b) { return _mm256_add_pd(a, b); }
  static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  // A product kept apart from the addition that follows (see exact_fp.h).
  static V rounded(V a) {
#if defined(__clang__)
    __asm__("" : "+x"(a));
#endif
    return a;
  }
  static V div(V a, V b) { return _mm256_div_pd(a, b); }
  static V min(V a, V b) { return _mm256_min_pd(a, b); }
  static V max(V a, V b) { return _mm256_max_pd(a, b); }
  static V minOfCosts(V a, V b) { return min(a, b); }
  static V maxOfCosts(V a, V b) { return max(a, b); }
  static V abs(V a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  // Lane masks: all ones where true; false on NaN.
  using Mask = __m256d;
  static Mask eq(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static Mask le(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  static Mask isNaN(V a) { return _mm256_cmp_pd(a, a, _CMP_UNORD_Q); }
  static Mask both(Mask a, Mask b) { return _mm256_and_pd(a, b); }
  static Mask either(Mask a, Mask b) { return _mm256_or_pd(a, b); }
  static Mask firstNotSecond(Mask a, Mask b) { return _mm256_andnot_pd(b, a); }
  static Mask notMask(Mask a) {
    return _mm256_xor_pd(a, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)));
  }
  static V select(Mask m, V ifTrue, V ifFalse) { return _mm256_blendv_pd(ifFalse, ifTrue, m); }
  // Bit k set where lane k of m is true.
  static unsigned bits(Mask m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
  // For costs alone (numbers in [+0, +Inf]), whose bit patterns order as
  // 64-bit integers do: integer compares, which leave the floating-point
  // pipes to min and max.
  static Mask sameCost(V a, V b) {
    return _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_castpd_si256(a), _mm256_castpd_si256(b)));
  }
  static Mask lessCost(V a, V b) {
    return _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_castpd_si256(b), _mm256_castpd_si256(a)));
  }
  // Lane l of a at bit 2 * l, of b at 2 * l + 1: the two blended a 32-bit
  // half each, then one movemask.
  static unsigned pairedBits(Mask a, Mask b) {
    return static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_blend_ps(_mm256_castpd_ps(a), _mm256_castpd_ps(b), 0xaa)));
  }
  // 64-bit lane counters of masks.
  using Counts = __m256i;
  static Counts noCounts() { return _mm256_setzero_si256(); }
  static Counts count(Counts c, Mask m) { return _mm256_sub_epi64(c, _mm256_castpd_si256(m)); }
  static long long total(Counts c) {
    alignas(32) long long lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lanes), c);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
  }
};

#elif defined(QUORVEL_SIMD_SSE2)

struct Simd {
  using V = __m128d;
  static constexpr int kLanes = 2;
  static V load(const double *p) { return _mm_loadu_pd(p); }
  static void store(double *p, V v) { _mm_storeu_pd(p, v); }
  static double lane(V v, int k) {
    alignas(16) double lanes[2];
    _mm_store_pd(lanes, v);
    return lanes[k];
  }
  static double addLanes(double sum, V v) {
    sum += _mm_cvtsd_f64(v);
    sum += _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
    return sum;
  }
  static V set1(double x) { return _mm_set1_pd(x); }
  static V shiftIn(V previous, V v) { return _mm_shuffle_pd(previous, v, 1); }
  static V steps(double first, double step) { return _mm_setr_pd(first, first + step); }
  template <class Lane>
  static QUORVEL_INLINE V fromLanes(const Lane &lane) {
    return _mm_setr_pd(lane(0), lane(1));
  }
  static V add(V a, V b) { return _mm_add_pd(a, b); }
  static V sub(V a, V b) { return _mm_sub_pd(a, b); }
  static V mul(V a, V b) { return _mm_mul_pd(a, b); }
  static V rounded(V a) {
#if defined(__clang__)
    __asm__("" : "+x"(a));
#endif
    return a;
  }
  static V div(V a, V b) { return _mm_div_pd(a, b); }
  static V min(V a, V b) { return _mm_min_pd(a, b); }
  static V max(V a, V b) { return _mm_max_pd(a, b); }
  static V minOfCosts(V a, V b) { return min(a, b); }
  static V maxOfCosts(V a, V b) { return max(a, b); }
  static V abs(V a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
  using Mask = __m128d;
  static Mask eq(V a, V b) { return _mm_cmpeq_pd(a, b); }
  static Mask le(V a, V b) { return _mm_cmple_pd(a, b); }
  // SSE2 has no 64-bit integer compares.
  static Mask sameCost(V a, V b) { return eq(a, b); }
  static Mask lessCost(V a, V b) { return _mm_cmplt_pd(a, b); }
  static Mask isNaN(V a) { return _mm_cmpunord_pd(a, a); }
  static Mask both(Mask a, Mask b) { return _mm_and_pd(a, b); }
  static Mask either(Mask a, Mask b) { return _mm_or_pd(a, b); }
  static Mask firstNotSecond(Mask a, Mask b) { return _mm_andnot_pd(b, a); }
  static Mask notMask(Mask a) { return _mm_xor_pd(a, _mm_castsi128_pd(_mm_set1_epi64x(-1))); }
  static V select(Mask m, V ifTrue, V ifFalse) {
    return _mm_or_pd(_mm_and_pd(m, ifTrue), _mm_andnot_pd(m, ifFalse));
  }
  static unsigned bits(Mask m) { return static_cast<unsigned>(_mm_movemask_pd(m)); }
  // Lane l of a at bit l, of b at bit 2 + l.
  static unsigned pairedBits(Mask a, Mask b) { return bits(a) | bits(b) << 2; }
  using Counts = __m128i;
  static Counts noCounts() { return _mm_setzero_si128(); }
  static Counts count(Counts c, Mask m) { return _mm_sub_epi64(c, _mm_castpd_si128(m)); }
  static long long total(Counts c) {
    alignas(16) long long lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), c);
    return lanes[0] + lanes[1];
  }
};

#elif defined(QUORVEL_SIMD_NEON)

struct Simd {
  using V = float64x2_t;
  static constexpr int kLanes = 2;
  static V load(const double *p) { return vld1q_f64(p); }
  static void store(double *p, V v) { vst1q_f64(p, v); }
  static double lane(V v, int k) { return k == 0 ? vgetq_lane_f64(v, 0) : vgetq_lane_f64(v, 1); }
  static double addLanes(double sum, V v) {
    sum += vgetq_lane_f64(v, 0);
    sum += vgetq_lane_f64(v, 1);
    return sum;
  }
  static V set1(double x) { return vdupq_n_f64(x); }
  static V shiftIn(V previous, V v) { return vextq_f64(previous, v, 1); }
  static V steps(double first, double step) {
    const double lanes[2] = {first, first + step};
    return vld1q_f64(lanes);
  }
  template <class Lane>
  static QUORVEL_INLINE V fromLanes(const Lane &lane) {
    return vsetq_lane_f64(lane(1), vdupq_n_f64(lane(0)), 1);
  }
  static V add(V a, V b) { return vaddq_f64(a, b); }
  static V sub(V a, V b) { return vsubq_f64(a, b); }
  // g++ writes these intrinsics as plain vector arithmetic, which the
  // contraction pragma covers (exact_fp.h).
  static V mul(V a, V b) { return vmulq_f64(a, b); }
  static V rounded(V a) {
#if defined(__clang__)
    __asm__("" : "+w"(a));
#endif
    return a;
  }
  static V div(V a, V b) { return vdivq_f64(a, b); }
  // Not fmin/fmax: they return a NaN operand and order -0 below +0.
  static V max(V a, V b) { return vbslq_f64(vcgtq_f64(a, b), a, b); }
  static V minOfCosts(V a, V b) { return vminq_f64(a, b); }
  static V maxOfCosts(V a, V b) { return vmaxq_f64(a, b); }
  static V abs(V a) { return vabsq_f64(a); }
  using Mask = uint64x2_t;
  static Mask eq(V a, V b) { return vceqq_f64(a, b); }
  static Mask le(V a, V b) { return vcleq_f64(a, b); }
  static Mask sameCost(V a, V b) { return eq(a, b); }
  static Mask lessCost(V a, V b) { return vcltq_f64(a, b); }
  static Mask isNaN(V a) { return notMask(vceqq_f64(a, a)); }
  static Mask both(Mask a, Mask b) { return vandq_u64(a, b); }
  static Mask either(Mask a, Mask b) { return vorrq_u64(a, b); }
  static Mask firstNotSecond(Mask a, Mask b) { return vbicq_u64(a, b); }
  static Mask notMask(Mask a) { return vreinterpretq_u64_u32(vmvnq_u32(vreinterpretq_u32_u64(a))); }
  static V select(Mask m, V ifTrue, V ifFalse) { return vbslq_f64(m, ifTrue, ifFalse); }
  static unsigned bits(Mask m) {
    const uint64x2_t laneBits = vcombine_u64(vcreate_u64(1), vcreate_u64(2));
    return static_cast<unsigned>(vaddvq_u64(vandq_u64(m, laneBits)));
  }
  // Lane l of a at bit l, of b at bit 2 + l.
  static unsigned pairedBits(Mask a, Mask b) { return bits(a) | bits(b) << 2; }
  using Counts = int64x2_t;
  static Counts noCounts() { return vdupq_n_s64(0); }
  static Counts count(Counts c, Mask m) { return vsubq_s64(c, vreinterpretq_s64_u64(m)); }
  static long long total(Counts c) { return vgetq_lane_s64(c, 0) + vgetq_lane_s64(c, 1); }
};

#elif defined(QUORVEL_SIMD_PORTABLE)

// One double a "vector": the same kernels in plain C++ for every other CPU.
struct Simd {
  using V = double;
  static constexpr int kLanes = 1;
  static V load(const double *p) { return *p; }
  static void store(double *p, V v) { *p = v; }
  static double lane(V v, int) { return v; }
  static double addLanes(double sum, V v) { return sum + v; }
  static V set1(double x) { return x; }
  static V shiftIn(V previous, V) { return previous; }
  static V steps(double first, double) { return first; }
  template <class Lane>
  static QUORVEL_INLINE V fromLanes(const Lane &lane) {
    return lane(0);
  }
  static V add(V a, V b) { return a + b; }
  static V sub(V a, V b) { return a - b; }
  static V mul(V a, V b) { return a * b; }
  static V rounded(V a) { return quorvel::rounded(a); }
  static V div(V a, V b) { return a / b; }
  static V min(V a, V b) { return a < b ? a : b; }
  static V max(V a, V b) { return a > b ? a : b; }
  static V minOfCosts(V a, V b) { return min(a, b); }
  static V maxOfCosts(V a, V b) { return max(a, b); }
  static V abs(V a) { return std::fabs(a); }
  using Mask = bool;
  static Mask eq(V a, V b) { return a == b; }
  static Mask le(V a, V b) { return a <= b; }
  static Mask sameCost(V a, V b) { return a == b; }
  static Mask lessCost(V a, V b) { return a < b; }
  static Mask isNaN(V a) { return std::isnan(a); }
  static Mask both(Mask a, Mask b) { return a && b; }
  static Mask either(Mask a, Mask b) { return a || b; }
  static Mask firstNotSecond(Mask a, Mask b) { return a && !b; }
  static Mask notMask(Mask a) { return !a; }
  static V select(Mask m, V ifTrue, V ifFalse) { return m ? ifTrue : ifFalse; }
  static unsigned bits(Mask m) { return m ? 1u : 0u; }
  static unsigned pairedBits(Mask a, Mask b) { return bits(a) | bits(b) << 1; }
  using Counts = long long;
  static Counts noCounts() { return 0; }
  static Counts count(Counts c, Mask m) { return c + (m ? 1 : 0); }
  static long long total(Counts c) { return c; }
};

#else
#error \
    "define QUORVEL_SIMD_AVX512, QUORVEL_SIMD_AVX2, QUORVEL_SIMD_SSE2, QUORVEL_SIMD_NEON or QUORVEL_SIMD_PORTABLE before including simd-inl.h"
#endif

// Loops over the vectors of a band, written out by the compiler at any
// optimisation level: R builds packages at -O2, which unrolls no loop that
// would grow the code, and an array of vectors indexed by a loop variable
// then lives in memory instead of in registers. Here every index is a
// constant, so the vectors stay in registers. Loops over more than
// kUnrolledUpTo vectors stay loops (of int indices): each loop written out
// grows the module and its debugging data, which R builds with. (Defined in each target's
// namespace: a helper compiled for the baseline could not inline a body compiled for a wider
// target.)

template <int From, int... k, class F>
QUORVEL_INLINE void upwardFrom(std::integer_sequence<int, k...>, const F &f) {
  (f(std::integral_constant<int, From + k>{}), ...);
}
template <int Last, int... k, class F>
QUORVEL_INLINE void downwardFrom(std::integer_sequence<int, k...>, const F &f) {
  (f(std::integral_constant<int, Last - k>{}), ...);
}

// Eight for the wide vector sets, whose bands are at most eight vectors;
// sixteen for the sets of two lanes (SSE2, NEON), whose bands are eight
// vectors and small grids up to sixteen: as loops, R's -O2 kept those
// vectors in memory and ran 1.3-2.5x the -O3 time. Four for plain C++, so
// that the module stays small.
constexpr int kUnrolledUpTo = Simd::kLanes >= 4 ? 8 : Simd::kLanes == 2 ? 16 : 4;

// f(From), f(From + 1) .. f(To - 1), each index a std::integral_constant
// (an int past kUnrolledUpTo).
template <int From, int To, class F>
QUORVEL_INLINE void upward(const F &f) {
  if constexpr (To - From > kUnrolledUpTo) {
    for (int k = From; k < To; ++k) f(k);
  } else if constexpr (To > From) {
    upwardFrom<From>(std::make_integer_sequence<int, To - From>{}, f);
  }
}

// f(To - 1), f(To - 2) .. f(From).
template <int From, int To, class F>
QUORVEL_INLINE void downward(const F &f) {
  if constexpr (To - From > kUnrolledUpTo) {
    for (int k = To - 1; k >= From; --k) f(k);
  } else if constexpr (To > From) {
    downwardFrom<To - 1>(std::make_integer_sequence<int, To - From>{}, f);
  }
}
