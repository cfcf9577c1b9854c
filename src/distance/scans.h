// The passes of distance that run a vector at a time: a maximum and counts
// give the same result in any order, and the terms of a sum are independent
// (only the sum itself is serial, in index order).
#ifndef QUORVEL_DISTANCE_SCANS_H
#define QUORVEL_DISTANCE_SCANS_H

namespace quorvel {
namespace distance {

// The largest |a[k] - b[k]| that is not a NaN; -DBL_MAX when every one is.
double largestAbsDifferencePortable(const double *a, const double *b, int n);
double largestAbsDifferenceSse2(const double *a, const double *b, int n);
double largestAbsDifferenceAvx2(const double *a, const double *b, int n);

// Pairs of finite values that are not both zero, and those of them with
// exactly one zero.
struct BinaryCounts {
  long long total;
  long long mismatch;
};
BinaryCounts binaryCountsPortable(const double *a, const double *b, int n);
BinaryCounts binaryCountsSse2(const double *a, const double *b, int n);
BinaryCounts binaryCountsAvx2(const double *a, const double *b, int n);

// The running sum of a summing method, terms added one at a time in index
// order, and its count of missing pairs.
struct SumAndMissing {
  double sum;
  long long missing;
};
// Euclidean: (a - b) * (a - b) over finite pairs.
SumAndMissing squaresSumPortable(const double *a, const double *b, int n);
SumAndMissing squaresSumSse2(const double *a, const double *b, int n);
SumAndMissing squaresSumAvx2(const double *a, const double *b, int n);
// Manhattan: |a - b| over finite pairs.
SumAndMissing absSumPortable(const double *a, const double *b, int n);
SumAndMissing absSumSse2(const double *a, const double *b, int n);
SumAndMissing absSumAvx2(const double *a, const double *b, int n);
// Canberra: pairs with a NaN are missing; NaN terms are dropped uncounted.
SumAndMissing canberraSumPortable(const double *a, const double *b, int n);
SumAndMissing canberraSumSse2(const double *a, const double *b, int n);
SumAndMissing canberraSumAvx2(const double *a, const double *b, int n);

}  // namespace distance
}  // namespace quorvel

#endif
