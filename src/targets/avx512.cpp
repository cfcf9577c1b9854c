// The vector kernels for CPUs with AVX-512 (F, DQ, BW, VL): eight doubles a
// vector. Only this file is compiled for AVX-512 (never with FMA), inside a
// namespace of its own; callers ask the CPU first (cpu.h), and small grids
// take these fills only at the heights where they gain (frechet.cpp). Not on
// Windows, whose compilers do not align the stack for 64-byte vectors.
#include "target.h"

#if defined(QUORVEL_HAVE_AVX512)

#include <immintrin.h>

QUORVEL_TARGET_BEGIN("avx2,avx512f,avx512dq,avx512bw,avx512vl")

namespace quorvel {
namespace avx512 {
#define QUORVEL_SIMD_AVX512
#include "kernels-inl.h"
}  // namespace avx512

constexpr distance::Scans distance::kAvx512Scans = avx512::scansTable();
// Small grids with the time-and-value cost keep AVX2's fills: AVX-512's
// gained little there (0.86 to 0.92 times the time), for a fifth more module.
constexpr frechet::Fills frechet::kAvx512Fills = {
    "AVX-512", avx512::Simd::kLanes,   avx512::runBands,
    nullptr,   avx512::runSmallValues, avx512::allFinite};

}  // namespace quorvel

QUORVEL_TARGET_END

#endif
