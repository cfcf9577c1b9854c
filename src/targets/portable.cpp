// The vector kernels with one double a "vector", in plain C++: the fast
// path on CPUs without a vector set of ours, and a check of the kernels'
// logic apart from any instruction set.
#include "../exact_fp.h"

#include "../distance/scans.h"
#include "../frechet/wavefront.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

namespace quorvel {
namespace portable {
#define QUORVEL_SIMD_PORTABLE
#include "simd.h"
#include "../distance/scans_impl.h"
#include "../frechet/wavefront_impl.h"
}  // namespace portable

namespace frechet {
double wavefrontPortable(const WavefrontJob &job) { return portable::run(job); }
}  // namespace frechet

namespace distance {
extern const Scans kPortableScans = {portable::squaresSum, portable::absSum, portable::canberraSum,
                                     portable::largestAbsDifference, portable::binaryCounts};
}  // namespace distance

}  // namespace quorvel
