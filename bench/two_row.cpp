// The values-only cost, row by row over two rows that change places.
#include "two_row.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Both lengths must be at least 1, since element 0 of each input is read unconditionally. With P =
// {0, 3} and Q = {1, 2}, the sum mode fills rows {1, 3} and {3, 2} and returns 2; the max mode
// returns 1.
template <bool MaxMode>
double fill(const double *P, const double *Q, int nP, int nQ) {
  std::vector<double> prev(nQ), cur(nQ);
  prev[0] = std::fabs(P[0] - Q[0]);
  for (int j = 1; j < nQ; ++j) {
    const double c = std::fabs(P[0] - Q[j]);
    prev[j] = MaxMode ? std::max(prev[j - 1], c) : prev[j - 1] + c;
  }
  for (int i = 1; i < nP; ++i) {
    const double p = P[i];
    const double c0 = std::fabs(p - Q[0]);
    cur[0] = MaxMode ? std::max(prev[0], c0) : prev[0] + c0;
    for (int j = 1; j < nQ; ++j) {
      // cur[j - 1] belongs to this row, so j must ascend.
      const double best = std::min(std::min(cur[j - 1], prev[j]), prev[j - 1]);
      const double c = std::fabs(p - Q[j]);
      cur[j] = MaxMode ? std::max(best, c) : best + c;
    }
    // Swaps buffers without copying; the stale row is fully overwritten next pass.
    std::swap(prev, cur);
  }
  // The last finished row is in prev after the swap, and also when nP is 1.
  return prev[nQ - 1];
}

}  // namespace

// Picks the mode once here, not per cell.
double twoRowFrechet(const double *P, const double *Q, int nP, int nQ, bool maxMode) {
  return maxMode ? fill<true>(P, Q, nP, nQ) : fill<false>(P, Q, nP, nQ);
}
