// The vector kernels for CPUs with AVX2: four doubles a vector. Only this
// file is compiled for AVX2 (never with FMA), inside a namespace of its own
// so that no inline function compiled here can stand in for a baseline one;
// callers ask the CPU first (cpu.h).
#include "target.h"

#if defined(QUORVEL_X86_64)

#include <immintrin.h>

QUORVEL_TARGET_BEGIN("avx2")

namespace quorvel {
namespace avx2 {
#define QUORVEL_SIMD_AVX2
#include "kernels-inl.h"
}  // namespace avx2

constexpr distance::Scans distance::kAvx2Scans = avx2::scansTable();
constexpr frechet::Fills frechet::kAvx2Fills = avx2::fillsTable("AVX2");

}  // namespace quorvel

QUORVEL_TARGET_END

#endif
