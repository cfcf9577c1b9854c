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
#include "../simd.h"
#include "../distance/scans_impl.h"
#include "../frechet/wavefront_impl.h"
}  // namespace portable

namespace frechet {
double wavefrontPortable(const WavefrontJob &job) { return portable::run(job); }
}  // namespace frechet

namespace distance {
double largestAbsDifferencePortable(const double *a, const double *b, int n) {
  return portable::largestAbsDifference(a, b, n);
}
BinaryCounts binaryCountsPortable(const double *a, const double *b, int n) {
  return portable::binaryCounts(a, b, n);
}
SumAndMissing squaresSumPortable(const double *a, const double *b, int n) {
  return portable::squaresSum(a, b, n);
}
SumAndMissing absSumPortable(const double *a, const double *b, int n) {
  return portable::absSum(a, b, n);
}
SumAndMissing canberraSumPortable(const double *a, const double *b, int n) {
  return portable::canberraSum(a, b, n);
}
}  // namespace distance

}  // namespace quorvel
