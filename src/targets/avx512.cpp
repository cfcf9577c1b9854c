// The vector kernels for CPUs with AVX-512 (F, DQ, BW, VL): eight doubles a
// vector. Only this file is compiled for AVX-512 (never with FMA), inside a
// namespace of its own; callers ask the CPU first (cpu.h). Not on Windows,
// whose compilers do not align the stack for 64-byte vectors.
//
// Small grids keep AVX2's fills. AVX-512's, built and measured, took 0.5 to
// 0.8 times the AVX2 time for values alone at 20 and 32 rows, and lost at
// shorter sides of 12 and less (their bands, by eights, are taller); their
// debug information (R builds with -g) would have taken the installed
// package past 5 MB.
#include "target.h"

#if defined(QUORVEL_HAVE_AVX512)

#include <immintrin.h>

QUORVEL_TARGET_BEGIN("avx2,avx512f,avx512dq,avx512bw,avx512vl")

namespace quorvel {
namespace avx512 {
#define QUORVEL_SIMD_AVX512
#include "simd-inl.h"
#include "../distance/scans-inl.h"
#include "../frechet/finite-inl.h"
#include "../frechet/band-inl.h"
}  // namespace avx512

constexpr distance::Scans distance::kAvx512Scans = {
    avx512::squaresSum, avx512::absSum, avx512::canberraSum, avx512::largestAbsDifference,
    avx512::binaryCounts};
constexpr frechet::Fills frechet::kAvx512Fills = {
    "AVX-512", avx512::Simd::kLanes, avx512::runBands, nullptr, nullptr, avx512::allFinite};

}  // namespace quorvel

QUORVEL_TARGET_END

#endif
