// The vector kernels with one double a "vector", in plain C++: the fast
// path on CPUs without a vector set of ours, and a check of the kernels'
// logic apart from any instruction set.
#include "target.h"

#if defined(QUORVEL_PORTABLE_KERNELS)

namespace quorvel {
namespace portable {
#define QUORVEL_SIMD_PORTABLE
#include "kernels-inl.h"
}  // namespace portable

constexpr Target kPortable = portable::targetRecord("portable", "", frechet::powRoots);

}  // namespace quorvel

#endif
