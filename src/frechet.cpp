// distFrechet and pathFrechet: coupling distances by dynamic programming over
// the grid of all pairs of time points. This file is the boundary: limits,
// scratch, default outputs, choice of kernel, and the walk back along the
// recorded directions.
#include "exact_fp.h"

#include "quorvel.h"
#include "host.h"
#include "frechet/grid.h"
#include "frechet/sweep.h"

#include <cstddef>
#include <cstdlib>

namespace quorvel {
namespace frechet {
namespace {

template <bool MaxMode, bool ValuesOnly, class Rule>
double sweepLongSide(const double *P, const double *Q, int nP, int nQ, double *line,
                     unsigned char *dirs) {
  return nQ <= nP ? sweep<MaxMode, ValuesOnly, false, Rule>(P, Q, nP, nQ, line, dirs)
                  : sweep<MaxMode, ValuesOnly, true, Rule>(P, Q, nP, nQ, line, dirs);
}

template <class Rule>
double fill(const double *P, const double *Q, int nP, int nQ, bool maxMode, bool valuesOnly,
            double *line, unsigned char *dirs) {
  if (maxMode) {
    return valuesOnly ? sweepLongSide<true, true, Rule>(P, Q, nP, nQ, line, dirs)
                      : sweepLongSide<true, false, Rule>(P, Q, nP, nQ, line, dirs);
  }
  return valuesOnly ? sweepLongSide<false, true, Rule>(P, Q, nP, nQ, line, dirs)
                    : sweepLongSide<false, false, Rule>(P, Q, nP, nQ, line, dirs);
}

inline int shortSide(int nP, int nQ) { return nQ <= nP ? nQ : nP; }

enum class NaNs { none, onlyHostNA, other };

NaNs nansIn(const double *t, int n) {
  NaNs seen = NaNs::none;
  for (int k = 0; k < n; ++k) {
    if (std::isnan(t[k])) {
      if (!hostIsNA(t[k])) return NaNs::other;
      seen = NaNs::onlyHostNA;
    }
  }
  return seen;
}

// R prints a NaN as NaN and its NA as NA. When the caller's only NaNs are R's
// NA, a NaN result stands for missing data, though arithmetic such as
// Inf - Inf may have made another NaN on the way: report it as R's NA.
double asHostNA(double value, const double *P, int nP, const double *Q, int nQ) {
  if (!std::isnan(value)) return value;
  const NaNs inP = nansIn(P, nP);
  if (inP == NaNs::other) return value;
  const NaNs inQ = nansIn(Q, nQ);
  if (inQ == NaNs::other) return value;
  return (inP == NaNs::onlyHostNA || inQ == NaNs::onlyHostNA) ? hostNaReal() : value;
}

// Follows the codes from the last cell to (0, 0), writing pair k to
// path[2k], path[2k + 1]. Returns the number of pairs. Codes are stored line
// by line as the sweep wrote them.
int walkBack(const unsigned char *dirs, int nP, int nQ, int *path) {
  const bool byColumn = nQ > nP;
  const std::ptrdiff_t rowStride = byColumn ? 1 : nQ;
  const std::ptrdiff_t colStride = byColumn ? nP : 1;
  int i = nP - 1;
  int j = nQ - 1;
  int pairs = 0;
  path[0] = i;
  path[1] = j;
  while (i > 0 || j > 0) {
    const unsigned char code = dirs[i * rowStride + j * colStride];
    if (code == DIR_Q) {
      --j;
    } else if (code == DIR_P) {
      --i;
    } else {
      --i;
      --j;
    }
    ++pairs;
    path[2 * pairs] = i;
    path[2 * pairs + 1] = j;
  }
  return pairs + 1;
}

}  // namespace
}  // namespace frechet
}  // namespace quorvel

// Scratch: one line of min(lengthP, lengthQ) doubles. O(lengthP * lengthQ)
// time.
extern "C" void distFrechet(const double *trajP, const double *trajQ, const int *lengthP,
                            const int *lengthQ, const int *maxMode, const int *valuesOnly,
                            double *result) {
  using namespace quorvel;
  using namespace quorvel::frechet;
  const int nP = *lengthP;
  const int nQ = *lengthQ;
  if (!gridFits(nP, nQ)) {
    *result = hostNaReal();
    return;
  }
  double *line = static_cast<double *>(std::malloc(sizeof(double) * shortSide(nP, nQ)));
  if (!line) {
    *result = hostNaReal();
    return;
  }
  *result = 0.0;
  const double value = fill<MinOfNeighbours>(trajP, trajQ, nP, nQ, *maxMode != 0,
                                             *valuesOnly != 0, line, nullptr);
  std::free(line);
  *result = asHostNA(value, trajP, nP, trajQ, nQ);
}

// Scratch: one direction byte per cell plus one line of
// min(lengthP, lengthQ) doubles. O(lengthP * lengthQ) time.
extern "C" void pathFrechet(const double *trajP, const double *trajQ, const int *lengthP,
                            const int *lengthQ, const int *maxMode, const int *valuesOnly,
                            double *result, int *path, int *pathLength) {
  using namespace quorvel;
  using namespace quorvel::frechet;
  const int nP = *lengthP;
  const int nQ = *lengthQ;
  const std::int64_t slots = pathSlots(nP, nQ);
  *pathLength = 0;
  if (slots > 0 && slots <= INT_MAX) {
    const int na = hostNaInt();
    for (std::int64_t s = 0; s < slots; ++s) path[s] = na;
  }
  if (!gridFits(nP, nQ) || slots > INT_MAX) {
    *result = hostNaReal();
    return;
  }
  const std::size_t cells = static_cast<std::size_t>(nP) * static_cast<std::size_t>(nQ);
  double *line = static_cast<double *>(std::malloc(sizeof(double) * shortSide(nP, nQ)));
  unsigned char *dirs = static_cast<unsigned char *>(std::malloc(cells));
  if (!line || !dirs) {
    std::free(line);
    std::free(dirs);
    *result = hostNaReal();
    return;
  }
  *result = 0.0;
  const double value = fill<ChosenNeighbour>(trajP, trajQ, nP, nQ, *maxMode != 0,
                                             *valuesOnly != 0, line, dirs);
  *pathLength = walkBack(dirs, nP, nQ, path);
  std::free(line);
  std::free(dirs);
  *result = asHostNA(value, trajP, nP, trajQ, nQ);
}
