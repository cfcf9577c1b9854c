// pow(x, 0.5) for a batch of costs, bit for bit, in two ways: a pow call per
// value, or, where the math library's error bound is known and the CPU has
// AVX2 and FMA, sqrt with an exact residual (targets/avx2_fma.cpp).
#ifndef QUORVEL_FRECHET_ROOTS_H
#define QUORVEL_FRECHET_ROOTS_H

#include "../exact_fp.h"

#include <cmath>
#include <cstddef>

// glibc 2.28 and later on Linux: pow is documented to err by at most 0.54
// ulp (0.5 for its final rounding). Older glibc had another pow, and other C
// libraries cannot be told apart at build time: they call pow.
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
// Only on CPUs with AVX2 and FMA.
void sqrtRoots(double *values, std::size_t n);
#endif

}  // namespace frechet
}  // namespace quorvel

#endif
