// The wavefront for x86-64's baseline, SSE2: two cells a vector.
#include "../exact_fp.h"

#include "wavefront.h"

#if defined(__x86_64__) || defined(_M_X64)

#include <emmintrin.h>

#include <cmath>
#include <cstddef>

namespace quorvel {
namespace frechet {
namespace sse2 {
#define QUORVEL_SIMD_SSE2
#include "simd.h"
#include "wavefront_impl.h"
}  // namespace sse2

double wavefrontSse2(const WavefrontJob &job) { return sse2::run(job); }

}  // namespace frechet
}  // namespace quorvel

#endif
