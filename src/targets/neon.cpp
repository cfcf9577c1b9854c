// The vector kernels for arm64: two doubles a vector. Advanced SIMD is part
// of the architecture, so every aarch64 CPU runs them and nothing is asked.
#include "target.h"

#if defined(__aarch64__)

#include <arm_neon.h>

namespace quorvel {
namespace neon {
#define QUORVEL_SIMD_NEON
#include "kernels-inl.h"
}  // namespace neon

constexpr Target kNeon = neon::targetRecord("NEON", "", frechet::powRoots);

}  // namespace quorvel

#endif
