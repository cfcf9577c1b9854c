// The vector kernels for CPUs with AVX-512 (F, DQ, BW, VL): eight doubles a
// vector. Only this file is compiled for AVX-512 (never with FMA), inside a
// namespace of its own; calls take it only where the CPU has it, and small
// grids only at the heights where it gains (targets.h). Not on
// Windows, whose compilers do not align the stack for 64-byte vectors.
#include "avx512-isa.h"

#include "../frechet/roots.h"

#if defined(QUORVEL_HAVE_AVX512)

QUORVEL_AVX512_BEGIN(QUORVEL_ISA_AVX512)

namespace quorvel {
namespace avx512 {
#define QUORVEL_SIMD_AVX512
#include "kernels-inl.h"
}  // namespace avx512

// A small grid's band is 16, 24 or 32 rows tall: from 13 rows on it is no
// taller than AVX2's, and wins with either cost; from 9 rows on, taller than
// AVX2's band of 12, it still wins for values alone (make bench, "AVX-512 /
// AVX2" rows).
constexpr int kSmallValuesFrom = 9, kSmallFrom = 13;
#if defined(QUORVEL_AVX512_EMULATION)
// The tests' build of these kernels in plain C++ (avx512-isa.h) runs on any
// CPU: its records need no feature and take every small grid, so that every
// call of that build takes them.
#define QUORVEL_AVX512_NEEDS(isa) ""
constexpr const Target *kSmallBelow = nullptr;
#else
#define QUORVEL_AVX512_NEEDS(isa) isa
constexpr const Target *kSmallBelow = &kAvx2;
#endif
constexpr Target kAvx512 =
    avx512::targetRecord("AVX-512", QUORVEL_AVX512_NEEDS(QUORVEL_ISA_AVX512), frechet::powRoots,
                         kSmallBelow, kSmallValuesFrom, kSmallFrom);
#if defined(QUORVEL_SQRT_ROOTS_AVX512)
// The same kernels where the CPU has FMA too: the square roots' residual.
constexpr Target kAvx512Fma =
    avx512::targetRecord("AVX-512", QUORVEL_AVX512_NEEDS(QUORVEL_WITH_FMA(QUORVEL_ISA_AVX512)),
                         frechet::sqrtRootsAvx512, kSmallBelow, kSmallValuesFrom, kSmallFrom);
#endif

}  // namespace quorvel

QUORVEL_AVX512_END

#endif
