// The band fill for CPUs with AVX-512 (F, DQ, BW, VL): eight doubles a
// vector. Only this file is compiled for AVX-512 (never with FMA), inside a
// namespace of its own; callers ask the CPU first (cpu.h). Not on Windows,
// whose compilers do not align the stack for 64-byte vectors.
#include "../exact_fp.h"

#include "../cpu.h"
#include "../frechet/band.h"

#if defined(QUORVEL_HAVE_AVX512)

#include <immintrin.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512dq,avx512bw,avx512vl"))), \
                             apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq,avx512bw,avx512vl")
#endif

namespace quorvel {
namespace avx512 {
#define QUORVEL_SIMD_AVX512
#include "simd-inl.h"
#include "../frechet/band-inl.h"
}  // namespace avx512

namespace frechet {
double bandAvx512(const BandJob &job) { return avx512::runBands(job); }
}  // namespace frechet

}  // namespace quorvel

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

#endif
