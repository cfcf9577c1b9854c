// The vector kernels for x86-64's baseline, SSE2: two doubles a vector.
#include "../exact_fp.h"

#include "../cpu.h"
#include "../distance/scans.h"
#include "../frechet/wavefront.h"

#if defined(QUORVEL_X86_64)

#include <emmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstddef>

namespace quorvel {
namespace sse2 {
#define QUORVEL_SIMD_SSE2
#include "simd.h"
#include "../distance/scans_impl.h"
#include "../frechet/wavefront_impl.h"
}  // namespace sse2

namespace frechet {
double wavefrontSse2(const WavefrontJob &job) { return sse2::run(job); }
}  // namespace frechet

namespace distance {
extern const Scans kSse2Scans = {sse2::squaresSum, sse2::absSum, sse2::canberraSum,
                                 sse2::largestAbsDifference, sse2::binaryCounts};
}  // namespace distance

}  // namespace quorvel

#endif
