// The wavefront for CPUs with AVX2: four cells a vector. Only this file's
// functions are compiled for AVX2 (and never with FMA); the entry points call
// them only after asking the CPU.
#include "../exact_fp.h"

#include "wavefront.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <immintrin.h>

#include <cmath>
#include <cstddef>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#elif defined(__GNUC__)
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace quorvel {
namespace frechet {
namespace avx2 {
#define QUORVEL_SIMD_AVX2
#include "simd.h"
#include "wavefront_impl.h"
}  // namespace avx2

double wavefrontAvx2(const WavefrontJob &job) { return avx2::run(job); }

}  // namespace frechet
}  // namespace quorvel

#if defined(__clang__)
#pragma clang attribute pop
#elif defined(__GNUC__)
#pragma GCC pop_options
#endif

#endif
