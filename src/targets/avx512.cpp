// The vector kernels for CPUs with AVX-512 (F, DQ, BW, VL): eight doubles a
// vector. Only this file is compiled for AVX-512 (never with FMA), inside a
// namespace of its own; callers ask the CPU first (cpu.h), and small grids
// take these fills only at the heights where they gain (frechet.cpp). Not on
// Windows, whose compilers do not align the stack for 64-byte vectors.
#include "avx512-isa.h"

#if defined(QUORVEL_HAVE_AVX512)

QUORVEL_AVX512_BEGIN("avx2,avx512f,avx512dq,avx512bw,avx512vl")

namespace quorvel {
namespace avx512 {
#define QUORVEL_SIMD_AVX512
#include "kernels-inl.h"
}  // namespace avx512

constexpr distance::Scans distance::kAvx512Scans = avx512::scansTable();
constexpr frechet::Fills frechet::kAvx512Fills = avx512::fillsTable("AVX-512");

}  // namespace quorvel

QUORVEL_AVX512_END

#endif
