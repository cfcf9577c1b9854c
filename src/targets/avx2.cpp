// The vector kernels for CPUs with AVX2: four doubles a vector. Only this
// file is compiled for AVX2 (never with FMA), inside a namespace of its own
// so that no inline function compiled here can stand in for a baseline one;
// calls take it only where the CPU has it (targets.h).
#include "target.h"

#include "../frechet/roots.h"

#if defined(QUORVEL_X86_64)

#include <immintrin.h>

QUORVEL_TARGET_BEGIN(QUORVEL_ISA_AVX2)

namespace quorvel {
namespace avx2 {
#define QUORVEL_SIMD_AVX2
#include "kernels-inl.h"
}  // namespace avx2

constexpr Target kAvx2 = avx2::targetRecord("AVX2", QUORVEL_ISA_AVX2, frechet::powRoots);
#if defined(QUORVEL_SQRT_ROOTS)
// The same kernels where the CPU has FMA too: the square roots' residual.
constexpr Target kAvx2Fma =
    avx2::targetRecord("AVX2", QUORVEL_WITH_FMA(QUORVEL_ISA_AVX2), frechet::sqrtRoots);
#endif

}  // namespace quorvel

QUORVEL_TARGET_END

#endif
