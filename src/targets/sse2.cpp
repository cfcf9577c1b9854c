// The vector kernels for x86-64's baseline, SSE2: two doubles a vector.
#include "target.h"

#if defined(QUORVEL_X86_64)

#include <emmintrin.h>

namespace quorvel {
namespace sse2 {
#define QUORVEL_SIMD_SSE2
#include "kernels-inl.h"
}  // namespace sse2

constexpr distance::Scans distance::kSse2Scans = sse2::scansTable();
constexpr frechet::Fills frechet::kSse2Fills = sse2::fillsTable("SSE2");

}  // namespace quorvel

#endif
