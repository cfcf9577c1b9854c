// distance: pointwise distance of two trajectories, element k against
// element k. One small function per method; each names its missing-value
// rule. Sums run one term at a time in index order; maxima and counts do not
// depend on order and run a vector at a time.
#include "exact_fp.h"

#include "quorvel.h"
#include "host.h"
#include "distance/missing.h"
#include "distance/scans.h"
#include "targets/targets.h"

#include <cfloat>
#include <cmath>

namespace quorvel {
namespace {

// Every method but Minkowski (whose pow calls dominate) runs a vector at a
// time: the terms of a sum together, the sum itself in order.
inline const distance::Scans &scansFor(int n) { return distance::targetFor(n).scans; }

// Shared end of the summing methods: no usable pair gives NA (returns
// false); otherwise the sum is scaled up to all n pairs, and left untouched
// when nothing was missing.
inline bool scaledToFullLength(const distance::SumAndMissing &s, int n, double *sum) {
  const int missing = static_cast<int>(s.missing);
  if (missing == n) return false;
  *sum = s.sum;
  if (missing != 0) {
    *sum = *sum * static_cast<double>(n);
    *sum = *sum / static_cast<double>(n - missing);
  }
  return true;
}

double euclidean(const double *a, const double *b, int n) {
  double sum;
  if (!scaledToFullLength(scansFor(n).squaresSum(a, b, n), n, &sum)) return hostNaReal();
  return std::pow(sum, 0.5);
}

double manhattan(const double *a, const double *b, int n) {
  double sum;
  if (!scaledToFullLength(scansFor(n).absSum(a, b, n), n, &sum)) return hostNaReal();
  return sum;
}

double minkowski(const double *a, const double *b, int n, double p) {
  distance::SumAndMissing s{0.0, 0};
  for (int k = 0; k < n; ++k) {
    if (distance::bothFinite(a[k], b[k])) {
      s.sum += std::pow(std::fabs(a[k] - b[k]), p);
    } else {
      ++s.missing;
    }
  }
  double sum;
  if (!scaledToFullLength(s, n, &sum)) return hostNaReal();
  return std::pow(sum, 1.0 / p);
}

double canberra(const double *a, const double *b, int n) {
  double sum;
  if (!scaledToFullLength(scansFor(n).canberraSum(a, b, n), n, &sum)) return hostNaReal();
  return sum;
}

// A usable term is >= 0, so the running maximum leaves its start value,
// -DBL_MAX, exactly when some pair was usable.
double maximum(const double *a, const double *b, int n) {
  const double largest = scansFor(n).largestAbsDifference(a, b, n);
  return largest == -DBL_MAX ? hostNaReal() : largest;
}

// Share of pairs with exactly one zero among the finite pairs that are not
// both zero.
double binary(const double *a, const double *b, int n) {
  const distance::BinaryCounts counts = scansFor(n).binaryCounts(a, b, n);
  if (counts.total == 0) return hostNaReal();
  return static_cast<double>(counts.mismatch) / static_cast<double>(counts.total);
}

}  // namespace

}  // namespace quorvel

// Selector values as R's dist() names them: "euclidean" 2, "manhattan" 1,
// "maximum" Inf, "canberra" -1, "binary" -2, "minkowski" its order. Exact
// comparisons: a NaN selector, 0, -Inf or a neighbour of 2.0 is a Minkowski
// order. A length below 1 gives NA for every method. O(n) time, no
// allocation.
extern "C" void distance(const double *trajA, const double *trajB, const int *nbTimes,
                         const double *power, double *result) {
  using namespace quorvel;
  *result = 0.0;  // first, as the contract orders: an input that shares the slot reads it
  const double p = *power;
  const int n = *nbTimes;
  double value;
  if (n < 0) {
    value = hostNaReal();  // a failed length, not two empty trajectories
  } else if (p == 2.0) {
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
