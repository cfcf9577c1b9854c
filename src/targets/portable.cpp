// The vector kernels with one double a "vector", in plain C++: the fast
// path on CPUs without a vector set of ours, and a check of the kernels'
// logic apart from any instruction set.
#include "../exact_fp.h"

#include "../cpu.h"
#include "../distance/scans.h"
#include "../frechet/band.h"

#if defined(QUORVEL_PORTABLE_KERNELS)

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace quorvel {
namespace portable {
#define QUORVEL_SIMD_PORTABLE
#include "simd-inl.h"
#include "../distance/scans-inl.h"
#include "../frechet/band-inl.h"
#include "../frechet/small-inl.h"
}  // namespace portable

namespace frechet {
double bandPortable(const BandJob &job) { return portable::runBands(job); }
double smallPortable(const BandJob &job) { return portable::runSmall(job); }
double smallValuesPortable(const double *X, const double *Y, int nX, int nY, bool maxMode) {
  return portable::runSmallValues(X, Y, nX, nY, maxMode);
}
}  // namespace frechet

namespace distance {
extern const Scans kPortableScans = {portable::squaresSum, portable::absSum, portable::canberraSum,
                                     portable::largestAbsDifference, portable::binaryCounts};
}  // namespace distance

}  // namespace quorvel

#endif
