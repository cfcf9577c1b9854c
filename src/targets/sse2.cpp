// The vector kernels for x86-64's baseline, SSE2: two doubles a vector.
#include "target.h"

#if defined(QUORVEL_X86_64)

#include <emmintrin.h>

namespace quorvel {
namespace sse2 {
#define QUORVEL_SIMD_SSE2
#include "kernels-inl.h"
}  // namespace sse2

constexpr Target kSse2 = sse2::targetRecord("SSE2", "", frechet::powRoots);

}  // namespace quorvel

#endif
