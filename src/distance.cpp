// distance: pointwise distance of two trajectories, element k against
// element k. One small function per method; each names its missing-value
// rule. Sums run one term at a time in index order; maxima and counts do not
// depend on order.
#include "exact_fp.h"

#include "quorvel.h"
#include "host.h"

#include <cfloat>
#include <cmath>

namespace quorvel {
namespace {

// Euclidean, Manhattan, Minkowski and binary use only pairs of finite values.
inline bool bothFinite(double a, double b) { return hostFinite(a) && hostFinite(b); }

// Maximum and Canberra leave out only NaNs (R's NA included): infinities count.
inline bool eitherNaN(double a, double b) { return std::isnan(a) || std::isnan(b); }

// Shared end of the summing methods: no usable pair gives NA; otherwise the
// sum is scaled up to all n pairs (left untouched when nothing was missing).
// Returns false when the result is NA.
inline bool scaleToFullLength(double &sum, int n, int missing) {
  if (missing == n) return false;
  if (missing != 0) {
    sum = sum * static_cast<double>(n);
    sum = sum / static_cast<double>(n - missing);
  }
  return true;
}

// The terms added below are never -0.0 and the sum starts at +0.0, so adding
// 0.0 for a missing pair leaves the sum exactly as skipping it would, and the
// loop needs no branch.
double euclidean(const double *a, const double *b, int n) {
  double sum = 0.0;
  int missing = 0;
  for (int k = 0; k < n; ++k) {
    const bool ok = bothFinite(a[k], b[k]);
    const double d = a[k] - b[k];
    sum += ok ? d * d : 0.0;
    missing += !ok;
  }
  if (!scaleToFullLength(sum, n, missing)) return hostNaReal();
  return std::pow(sum, 0.5);
}

double manhattan(const double *a, const double *b, int n) {
  double sum = 0.0;
  int missing = 0;
  for (int k = 0; k < n; ++k) {
    const bool ok = bothFinite(a[k], b[k]);
    sum += ok ? std::fabs(a[k] - b[k]) : 0.0;
    missing += !ok;
  }
  if (!scaleToFullLength(sum, n, missing)) return hostNaReal();
  return sum;
}

double minkowski(const double *a, const double *b, int n, double p) {
  double sum = 0.0;
  int missing = 0;
  for (int k = 0; k < n; ++k) {
    if (bothFinite(a[k], b[k])) {
      sum += std::pow(std::fabs(a[k] - b[k]), p);
    } else {
      ++missing;
    }
  }
  if (!scaleToFullLength(sum, n, missing)) return hostNaReal();
  return std::pow(sum, 1.0 / p);
}

// A pair of zeros is a term of 1.0. A NaN term (an infinity, or a difference
// that overflows) is dropped without counting the pair as missing.
double canberra(const double *a, const double *b, int n) {
  double sum = 0.0;
  int missing = 0;
  for (int k = 0; k < n; ++k) {
    if (eitherNaN(a[k], b[k])) {
      ++missing;
      continue;
    }
    const double q = std::fabs(a[k]) + std::fabs(b[k]);
    const double term = (q == 0.0) ? 1.0 : std::fabs(a[k] - b[k]) / q;
    sum += std::isnan(term) ? 0.0 : term;
  }
  if (!scaleToFullLength(sum, n, missing)) return hostNaReal();
  return sum;
}

// |a - b| is a NaN exactly when a or b is a NaN or both are the same
// infinity: all the pairs this method skips. A usable term is >= 0, so the
// running maximum leaves its start value exactly when some pair was usable.
double maximum(const double *a, const double *b, int n) {
  const double lowest = -DBL_MAX;
  double m0 = lowest, m1 = lowest, m2 = lowest, m3 = lowest;
  int k = 0;
  // Four running maxima hide the comparison latency; max is order-free.
  for (; k + 4 <= n; k += 4) {
    const double d0 = std::fabs(a[k] - b[k]);
    const double d1 = std::fabs(a[k + 1] - b[k + 1]);
    const double d2 = std::fabs(a[k + 2] - b[k + 2]);
    const double d3 = std::fabs(a[k + 3] - b[k + 3]);
    m0 = d0 > m0 ? d0 : m0;
    m1 = d1 > m1 ? d1 : m1;
    m2 = d2 > m2 ? d2 : m2;
    m3 = d3 > m3 ? d3 : m3;
  }
  for (; k < n; ++k) {
    const double d = std::fabs(a[k] - b[k]);
    m0 = d > m0 ? d : m0;
  }
  m0 = m1 > m0 ? m1 : m0;
  m2 = m3 > m2 ? m3 : m2;
  m0 = m2 > m0 ? m2 : m0;
  return m0 == lowest ? hostNaReal() : m0;
}

// Share of pairs with exactly one zero among the finite pairs that are not
// both zero.
double binary(const double *a, const double *b, int n) {
  int total = 0;
  int mismatch = 0;
  for (int k = 0; k < n; ++k) {
    const bool used = bothFinite(a[k], b[k]) && !(a[k] == 0.0 && b[k] == 0.0);
    total += used;
    mismatch += used && (a[k] == 0.0 || b[k] == 0.0);
  }
  if (total == 0) return hostNaReal();
  return static_cast<double>(mismatch) / static_cast<double>(total);
}

}  // namespace
}  // namespace quorvel

// Selector values as R's dist() names them: "euclidean" 2, "manhattan" 1,
// "maximum" Inf, "canberra" -1, "binary" -2, "minkowski" its order. Exact
// comparisons: a NaN selector, 0, -Inf or a neighbour of 2.0 is a Minkowski
// order. O(n) time, no allocation.
extern "C" void distance(const double *trajA, const double *trajB, const int *nbTimes,
                         const double *power, double *result) {
  using namespace quorvel;
  *result = 0.0;
  const double p = *power;
  const int n = *nbTimes;
  double value;
  if (p == 2.0) {
    value = euclidean(trajA, trajB, n);
  } else if (p == 1.0) {
    value = manhattan(trajA, trajB, n);
  } else if (p == hostPosInf()) {
    value = maximum(trajA, trajB, n);
  } else if (p == -1.0) {
    value = canberra(trajA, trajB, n);
  } else if (p == -2.0) {
    value = binary(trajA, trajB, n);
  } else {
    value = minkowski(trajA, trajB, n, p);
  }
  *result = value;
}
