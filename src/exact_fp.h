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
// clang marks none of -funsafe-math-optimizations, -fassociative-math,
// -freciprocal-math, -fno-signed-zeros or -fapprox-func with a macro; precise
// mode turns them off for the rest of the file. It allows contraction within
// an expression, so contraction is turned off after it. clang supports
// precise mode on x86 alone (elsewhere it warns and ignores it):
// reassociation is turned off on its own as well, on every target.
#if defined(__x86_64__) || defined(__i386__)
#pragma float_control(precise, on)
#endif
#pragma clang fp reassociate(off)
#pragma STDC FP_CONTRACT OFF
#pragma clang fp contract(off)
#elif defined(__GNUC__)
// g++ defines a macro for each option that reorders sums, turns divisions
// into products with a reciprocal or drops signed zeros: those are refused.
#if defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__) || defined(__NO_SIGNED_ZEROS__)
#error \
    "quorvel needs sums in the order written, true division and signed zeros: build without -funsafe-math-optimizations, -fassociative-math, -freciprocal-math or -fno-signed-zeros"
#endif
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
// gets the value unchanged. (Vectors: Simd::rounded, in targets/simd-inl.h.)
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
