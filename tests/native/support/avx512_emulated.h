// The AVX-512 intrinsics the module's kernels use (and the few AVX2 ones
// beside them), in plain C++ with the instructions' results bit for bit:
// lanes in order, write masks (masked-off lanes keep the source or become
// zero, and masked loads and stores touch no other lane), min and max
// returning the second operand when either is a NaN, NaN results quieted
// from the first NaN operand or else the default NaN, IEEE double rounding
// to nearest, aligned stores that fault when misaligned. The tests'
// emulated build compiles targets/avx512*.cpp with it in place of
// <immintrin.h> and for the baseline, so that the AVX-512 kernels run on any
// x86-64 CPU; test_avx512_emulated.cpp compares it with the instructions
// where the CPU has them.
//
// Where an instruction's result depends on how the compiler spells the
// intrinsic (two NaNs into a commutative addition or product, whose operands
// it may swap; NaNs into a fused multiply-add, whose form it picks), this
// takes the intrinsic's operands in order. The kernels meet neither case.
//
// Everything is in namespace avx512_emulated, brought into the global
// namespace unless AVX512_EMULATED_KEEP_NAMESPACE is defined (the test that
// puts it beside the real intrinsics).
#ifndef QUORVEL_TESTS_AVX512_EMULATED_H
#define QUORVEL_TESTS_AVX512_EMULATED_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "bits.h"

#ifndef _CMP_EQ_OQ
#define _CMP_EQ_OQ 0x00
#define _CMP_UNORD_Q 0x03
#define _CMP_LE_OQ 0x12
#define _CMP_NGT_UQ 0x1a
#endif

namespace avx512_emulated {

struct __m512d {
  double lane[8];
};
struct __m512i {
  std::uint64_t lane[8];
};
struct __m256i {
  std::uint32_t lane[8];
};
using __mmask8 = unsigned char;

namespace detail {

using testing_support::fromBits;
inline std::uint64_t bits(double x) { return testing_support::bitsOf(x); }
inline bool isNaN(double x) { return (bits(x) & 0x7fffffffffffffffull) > 0x7ff0000000000000ull; }
inline double quieted(double x) { return fromBits(bits(x) | 0x0008000000000000ull); }
// What x86 gives for an invalid operation on numbers.
inline double defaultNaN() { return fromBits(0xfff8000000000000ull); }
inline bool on(__mmask8 k, int i) { return (k >> i & 1) != 0; }

// An SSE or AVX arithmetic instruction's NaN rule around its IEEE result r:
// a NaN operand gives the first one, quieted; else a NaN is the default one.
inline double arithmetic(double a, double b, double r) {
  if (!isNaN(r)) return r;
  if (isNaN(a)) return quieted(a);
  if (isNaN(b)) return quieted(b);
  return defaultNaN();
}

// f(a, b) in the lanes of k, src in the others.
template <class F>
inline __m512d masked(__m512d src, __mmask8 k, __m512d a, __m512d b, F f) {
  for (int i = 0; i < 8; ++i) {
    if (on(k, i)) src.lane[i] = f(a.lane[i], b.lane[i]);
  }
  return src;
}

template <class F>
inline __m512d eachLane(__m512d a, __m512d b, F f) {
  __m512d r;
  for (int i = 0; i < 8; ++i) r.lane[i] = f(a.lane[i], b.lane[i]);
  return r;
}

// The relation of the sixteen compare predicates (bits 3..0 of the
// immediate; bit 4 changes only which NaNs signal): the outcomes, less,
// equal, greater and unordered, for which each is true.
enum : unsigned { kLess = 1, kEqual = 2, kGreater = 4, kUnordered = 8 };
constexpr unsigned kPredicates[16] = {
    kEqual,                                 // EQ_OQ
    kLess,                                  // LT_OS
    kLess | kEqual,                         // LE_OS
    kUnordered,                             // UNORD_Q
    kLess | kGreater | kUnordered,          // NEQ_UQ
    kEqual | kGreater | kUnordered,         // NLT_US
    kGreater | kUnordered,                  // NLE_US
    kLess | kEqual | kGreater,              // ORD_Q
    kEqual | kUnordered,                    // EQ_UQ
    kLess | kUnordered,                     // NGE_US
    kLess | kEqual | kUnordered,            // NGT_US
    0,                                      // FALSE_OQ
    kLess | kGreater,                       // NEQ_OQ
    kEqual | kGreater,                      // GE_OS
    kGreater,                               // GT_OS
    kLess | kEqual | kGreater | kUnordered  // TRUE_UQ
};
inline bool compare(double a, double b, int predicate) {
  const unsigned outcome = isNaN(a) || isNaN(b) ? kUnordered
                           : a < b              ? kLess
                           : a == b             ? kEqual
                                                : kGreater;
  return (kPredicates[predicate & 15] & outcome) != 0;
}

// An aligned access to a misaligned address faults, as the instruction does.
inline void checkAligned(const void *p, std::uintptr_t bytes) {
  if (reinterpret_cast<std::uintptr_t>(p) % bytes != 0) __builtin_trap();
}

}  // namespace detail

// ---- loads, stores, constants ---------------------------------------------

inline __m512d _mm512_loadu_pd(const void *p) {
  __m512d r;
  std::memcpy(r.lane, p, sizeof r.lane);
  return r;
}
inline void _mm512_storeu_pd(void *p, __m512d a) { std::memcpy(p, a.lane, sizeof a.lane); }
inline void _mm512_store_pd(void *p, __m512d a) {
  detail::checkAligned(p, 64);
  std::memcpy(p, a.lane, sizeof a.lane);
}
inline void _mm512_store_si512(void *p, __m512i a) {
  detail::checkAligned(p, 64);
  std::memcpy(p, a.lane, sizeof a.lane);
}
// Lanes outside k are +0.0 and are not read.
inline __m512d _mm512_maskz_loadu_pd(__mmask8 k, const void *p) {
  __m512d r;
  for (int i = 0; i < 8; ++i) {
    r.lane[i] = 0.0;
    if (detail::on(k, i)) std::memcpy(&r.lane[i], static_cast<const double *>(p) + i, 8);
  }
  return r;
}
inline void _mm512_mask_storeu_pd(void *p, __mmask8 k, __m512d a) {
  for (int i = 0; i < 8; ++i) {
    if (detail::on(k, i)) std::memcpy(static_cast<double *>(p) + i, &a.lane[i], 8);
  }
}
inline __m512d _mm512_set1_pd(double x) {
  __m512d r;
  for (double &l : r.lane) l = x;
  return r;
}
inline __m512d _mm512_setr_pd(double e0, double e1, double e2, double e3, double e4, double e5,
                              double e6, double e7) {
  return {{e0, e1, e2, e3, e4, e5, e6, e7}};
}
inline __m512i _mm512_set1_epi64(long long x) {
  __m512i r;
  for (std::uint64_t &l : r.lane) l = static_cast<std::uint64_t>(x);
  return r;
}
inline __m512i _mm512_setzero_si512() { return _mm512_set1_epi64(0); }
inline __m512i _mm512_castpd_si512(__m512d a) {
  __m512i r;
  std::memcpy(r.lane, a.lane, sizeof r.lane);
  return r;
}
inline __m512d _mm512_castsi512_pd(__m512i a) {
  __m512d r;
  std::memcpy(r.lane, a.lane, sizeof r.lane);
  return r;
}

// ---- double arithmetic -----------------------------------------------------

inline __m512d _mm512_add_pd(__m512d a, __m512d b) {
  return detail::eachLane(a, b, [](double x, double y) { return detail::arithmetic(x, y, x + y); });
}
inline __m512d _mm512_sub_pd(__m512d a, __m512d b) {
  return detail::eachLane(a, b, [](double x, double y) { return detail::arithmetic(x, y, x - y); });
}
inline __m512d _mm512_mul_pd(__m512d a, __m512d b) {
  return detail::eachLane(a, b, [](double x, double y) { return detail::arithmetic(x, y, x * y); });
}
inline __m512d _mm512_div_pd(__m512d a, __m512d b) {
  return detail::eachLane(a, b, [](double x, double y) { return detail::arithmetic(x, y, x / y); });
}
// -(a * b) + c, rounded once.
inline __m512d _mm512_fnmadd_pd(__m512d a, __m512d b, __m512d c) {
  __m512d r;
  for (int i = 0; i < 8; ++i) {
    const double x = a.lane[i], y = b.lane[i], z = c.lane[i];
    const double f = std::fma(-x, y, z);
    r.lane[i] = !detail::isNaN(f)  ? f
                : detail::isNaN(x) ? detail::quieted(x)
                : detail::isNaN(y) ? detail::quieted(y)
                : detail::isNaN(z) ? detail::quieted(z)
                                   : detail::defaultNaN();
  }
  return r;
}
// a < b ? a : b: the second operand when either is a NaN (unquieted) or
// both are zeros.
inline __m512d _mm512_mask_min_pd(__m512d src, __mmask8 k, __m512d a, __m512d b) {
  return detail::masked(src, k, a, b, [](double x, double y) { return x < y ? x : y; });
}
inline __m512d _mm512_mask_max_pd(__m512d src, __mmask8 k, __m512d a, __m512d b) {
  return detail::masked(src, k, a, b, [](double x, double y) { return x > y ? x : y; });
}
// The sign bit cleared, NaNs included.
inline __m512d _mm512_abs_pd(__m512d a) {
  for (double &l : a.lane) l = detail::fromBits(detail::bits(l) & 0x7fffffffffffffffull);
  return a;
}
inline __m512d _mm512_mask_sqrt_pd(__m512d src, __mmask8 k, __m512d a) {
  return detail::masked(src, k, a, a, [](double x, double) {
    return detail::isNaN(x) ? detail::quieted(x) : x < 0 ? detail::defaultNaN() : std::sqrt(x);
  });
}
// floor(log2 |a|) as a double, subnormals as the numbers they are; -Inf for
// zeros, +Inf for infinities.
inline __m512d _mm512_mask_getexp_pd(__m512d src, __mmask8 k, __m512d a) {
  return detail::masked(src, k, a, a, [](double x, double) {
    return detail::isNaN(x) ? detail::quieted(x)
           : x == 0         ? -std::numeric_limits<double>::infinity()
           : std::isinf(x)  ? std::numeric_limits<double>::infinity()
                            : static_cast<double>(std::ilogb(x));
  });
}
// b in the lanes of k, a elsewhere.
inline __m512d _mm512_mask_blend_pd(__mmask8 k, __m512d a, __m512d b) {
  return detail::masked(a, k, b, b, [](double x, double) { return x; });
}

// ---- compares into masks ---------------------------------------------------

inline __mmask8 _mm512_mask_cmp_pd_mask(__mmask8 k, __m512d a, __m512d b, int predicate) {
  unsigned m = 0;
  for (int i = 0; i < 8; ++i) m |= unsigned{detail::compare(a.lane[i], b.lane[i], predicate)} << i;
  return static_cast<__mmask8>(m & k);
}
inline __mmask8 _mm512_cmp_pd_mask(__m512d a, __m512d b, int predicate) {
  return _mm512_mask_cmp_pd_mask(0xff, a, b, predicate);
}

template <class F>
inline __mmask8 laneMask(__m512i a, __m512i b, F f) {
  unsigned m = 0;
  for (int i = 0; i < 8; ++i) m |= unsigned{f(a.lane[i], b.lane[i])} << i;
  return static_cast<__mmask8>(m);
}
inline __mmask8 _mm512_cmpeq_epi64_mask(__m512i a, __m512i b) {
  return laneMask(a, b, [](std::uint64_t x, std::uint64_t y) { return x == y; });
}
inline __mmask8 _mm512_cmplt_epi64_mask(__m512i a, __m512i b) {
  return laneMask(a, b, [](std::uint64_t x, std::uint64_t y) {
    return static_cast<std::int64_t>(x) < static_cast<std::int64_t>(y);
  });
}
inline __mmask8 _mm512_cmpge_epu64_mask(__m512i a, __m512i b) {
  return laneMask(a, b, [](std::uint64_t x, std::uint64_t y) { return x >= y; });
}
inline __mmask8 _mm512_mask_test_epi64_mask(__mmask8 k, __m512i a, __m512i b) {
  return static_cast<__mmask8>(
      k & laneMask(a, b, [](std::uint64_t x, std::uint64_t y) { return (x & y) != 0; }));
}

// ---- 64-bit integer lanes --------------------------------------------------

inline __m512i _mm512_sub_epi64(__m512i a, __m512i b) {
  for (int i = 0; i < 8; ++i) a.lane[i] -= b.lane[i];
  return a;
}
inline __m512i _mm512_mask_add_epi64(__m512i src, __mmask8 k, __m512i a, __m512i b) {
  for (int i = 0; i < 8; ++i) {
    if (detail::on(k, i)) src.lane[i] = a.lane[i] + b.lane[i];
  }
  return src;
}
// Lanes shift .. shift + 7 of b followed by a (b in lanes 0 .. 7, a in 8 ..
// 15), shift the immediate's low three bits.
inline __m512i _mm512_mask_alignr_epi64(__m512i src, __mmask8 k, __m512i a, __m512i b, int shift) {
  const int s = shift & 7;
  for (int i = 0; i < 8; ++i) {
    if (detail::on(k, i)) src.lane[i] = i + s < 8 ? b.lane[i + s] : a.lane[i + s - 8];
  }
  return src;
}

// ---- 32-bit integer lanes of 256 bits --------------------------------------

inline __m256i _mm256_setr_epi32(int e0, int e1, int e2, int e3, int e4, int e5, int e6, int e7) {
  const int e[8] = {e0, e1, e2, e3, e4, e5, e6, e7};
  __m256i r;
  for (int i = 0; i < 8; ++i) r.lane[i] = static_cast<std::uint32_t>(e[i]);
  return r;
}
inline __m256i _mm256_set1_epi32(int x) { return _mm256_setr_epi32(x, x, x, x, x, x, x, x); }
inline __m256i _mm256_add_epi32(__m256i a, __m256i b) {
  for (int i = 0; i < 8; ++i) a.lane[i] += b.lane[i];
  return a;
}
// The lanes of k packed from lane 0 in order, zeros after them.
inline __m256i _mm256_maskz_compress_epi32(__mmask8 k, __m256i a) {
  __m256i r{};
  int to = 0;
  for (int i = 0; i < 8; ++i) {
    if (detail::on(k, i)) r.lane[to++] = a.lane[i];
  }
  return r;
}
inline void _mm256_storeu_si256(void *p, __m256i a) { std::memcpy(p, a.lane, sizeof a.lane); }

}  // namespace avx512_emulated

#if !defined(AVX512_EMULATED_KEEP_NAMESPACE)
using namespace avx512_emulated;
#endif

#endif
