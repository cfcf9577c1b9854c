// pow(x, 0.5) for a batch of costs, bit for bit, in two ways: a pow call per
// value, or, where the math library's error bound is known and the CPU has
// AVX2 and FMA, sqrt with an exact residual and pow only near a midpoint
// (targets/avx2_fma.cpp, and targets/avx512_fma.cpp for eight lanes).
#ifndef QUORVEL_FRECHET_ROOTS_H
#define QUORVEL_FRECHET_ROOTS_H

#include "../exact_fp.h"

#include "../cpu.h"

#include <cmath>
#include <cstddef>

// Which pow the kernels know, said here once for every file that relies on
// it. glibc 2.28 and later on Linux (musl has the same pow, but cannot be
// told apart at build time): pow is the one whose error analysis is below,
// within 0.54 ulp of x^y with its one rounding last. Older glibc had another
// pow, correctly rounded; other C libraries, other platforms call pow.
//
// Every glibc's pow(s, 0.5) is therefore within 0.54 ulp of the exact root
// and monotone in s (the square roots of neighbouring doubles are at least a
// quarter ulp apart): max mode may order squared costs in place of roots.
#if defined(__GLIBC__)
#define QUORVEL_POW_MONOTONE 1
#endif

// Where pow's error bound below holds.
#if defined(__linux__) && defined(__GLIBC__) && !defined(__UCLIBC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 28))
#define QUORVEL_POW_BOUND_KNOWN 1
#endif

namespace quorvel {
namespace frechet {

inline void powRoots(double *values, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) values[k] = std::pow(values[k], 0.5);
}

#if defined(QUORVEL_POW_BOUND_KNOWN) && (defined(__x86_64__) || defined(_M_X64))
#define QUORVEL_SQRT_ROOTS 1

// How far that pow(x, y) may be from x^y before its final rounding, as its
// authors' error analysis gives it: the worst case of 0.54 ulp is
// "ulperr_exp + 1024 * ln 2 * relerr_log * 2^53", with ulperr_exp = 0.511 ulp
// and relerr_log = 1.5 * 2^-68 without FMA (0.509 and 1.3 * 2^-68 with it).
// The exp part errs by 0.511 - 0.5 = 0.011 ulp before its rounding; the log
// part's relative error is scaled by |y * log x|, at most 1024 * ln 2 over
// all y, and becomes up to 2^53 times as many ulps. For y = 0.5 and
// 2^e <= x < 2^(e + 1), |log x| <= (|e| + 1) * ln 2, so pow(x, 0.5) lies
// within
//   eps(e) = 0.011 + 0.5 * (|e| + 1) * ln 2 * 1.5 * 2^-15 ulp
// of x^(1/2) before it is rounded: 0.011 ulp near 1, 0.027 at the ends of
// the range, against the 0.04 of the worst case over all y. Where x^(1/2)
// lies farther than eps(e) from every midpoint between doubles, pow rounds
// to the double nearest x^(1/2), which is sqrt(x).
constexpr double kPowExpPartUlp = 0.011;
constexpr double kPowLogPartUlpPerExponent = 0.5 * 0.6931471805599453 * 1.5 / 32768.0;
// The margin the square roots keep: the bound and a quarter again. The
// analysis gives its figures to two or three digits (the 0.011 may stand
// for up to 0.0115); the rest is a reserve for the analysis itself. The
// bound is close to pow's real error: glibc 2.36's pow (its FMA variant),
// over 10^9 random x of exponents -30 to 30, differs from sqrt up to
// 0.0094 ulp from a midpoint, 0.82 of eps(e) and 0.66 of this margin.
constexpr double kPowBoundSafety = 1.25;
constexpr double sqrtRootMargin(int exponent) {
  const int e = exponent < 0 ? -exponent : exponent;
  return kPowBoundSafety * (kPowExpPartUlp + kPowLogPartUlpPerExponent * (e + 1));
}

// The test the vector roots make, in the same terms for every width. s =
// sqrt(x) is correctly rounded, r = x^(1/2) exactly, e = x - s * s, exact
// under one fused multiply-add (x >= 2^-900, far from underflow), and
// r - s = e / (r + s). u is the spacing below s: the spacing to s's
// neighbour on r's side, or half of it (s a power of two, r above it). Then
//   |e| <= (1 - 2m) * s * u
// puts r within (1/2 - m) u (1 + 2^-51) of s (for r < s, d = s - r has
// d (2s - d) = |e|, so d <= u and 2s - d >= 2s (1 - 2^-52)): at least
// m u - 2^-51 u from the midpoint on its side, where m = sqrtRootMargin(e)
// for x's exponent e. As u is no more than the spacing at r, and m less
// 2^-51 is more than eps(e), pow then rounds to s. 1 - 2m is c0 - c1 * |e|,
// c0 lowered by 2^-40 for the roundings of the bound and of the argument
// (|e| and u are exact). A root within m u of a midpoint calls pow (a share
// of about 2m of the costs: 2.8% near 1), as does every x below 2^-900 but
// zero; x = 0 and x = +Inf take sqrt, which gives pow's 0 and +Inf.
constexpr double kSqrtBoundAtZero =
    1.0 - 2.0 * kPowBoundSafety * (kPowExpPartUlp + kPowLogPartUlpPerExponent) - 0x1p-40;
constexpr double kSqrtBoundPerExponent = 2.0 * kPowBoundSafety * kPowLogPartUlpPerExponent;
// The bits of 2^-900, below which pow takes every value but zero.
constexpr unsigned long long kSqrtTinyBits = 0x07b0000000000000ull;

// Only on CPUs with AVX2 and FMA (targets/avx2_fma.cpp).
void sqrtRoots(double *values, std::size_t n);
// The lanes (bit k for x[k], k < 4) that sqrtRoots hands to pow: x^(1/2)
// within sqrtRootMargin of a midpoint, or 0 < x < 2^-900. For the tests.
unsigned sqrtRootsTakePow(const double *x);

#if defined(QUORVEL_HAVE_AVX512)
#define QUORVEL_SQRT_ROOTS_AVX512 1
// The same with eight lanes, on CPUs with AVX-512 (F, DQ, BW, VL) and FMA
// (targets/avx512_fma.cpp); sqrtRootsAvx512TakePow reads x[0 .. 7].
void sqrtRootsAvx512(double *values, std::size_t n);
unsigned sqrtRootsAvx512TakePow(const double *x);
#endif
#endif

}  // namespace frechet
}  // namespace quorvel

#endif
