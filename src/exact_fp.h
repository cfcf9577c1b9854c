// Included first by every source of the module: the arithmetic below must be
// plain IEEE double, each operation rounded, in the order written. A fused
// multiply-add would change results in the last bit, so contraction is turned
// off in the sources themselves (R's package build cannot pass
// -ffp-contract=off, and g++ contracts by default wherever FMA exists).
#ifndef QUORVEL_EXACT_FP_H
#define QUORVEL_EXACT_FP_H

#if defined(__FAST_MATH__) || defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "quorvel needs IEEE semantics for NaN and infinities: build without -ffast-math"
#endif

#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#pragma clang fp contract(off)
#elif defined(__GNUC__)
// g++ ignores the STDC pragma; this one works for every function after it.
#pragma GCC optimize("fp-contract=off")
#endif

#include <cfloat>
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "quorvel needs double arithmetic without extended precision (x87 is not supported)"
#endif

namespace quorvel {

// A product that must be rounded before it is added. clang ignores the
// pragmas above under an explicit -ffp-contract=fast; an empty asm that the
// value passes through cannot be fused into an FMA. g++ keeps the pragma, and
// gets the value unchanged. (Vectors: Simd::rounded, in targets/simd.h.)
inline double rounded(double x) {
#if defined(__clang__) && defined(__x86_64__)
  __asm__("" : "+x"(x));
#elif defined(__clang__) && defined(__aarch64__)
  __asm__("" : "+w"(x));
#endif
  return x;
}

}  // namespace quorvel

#endif
