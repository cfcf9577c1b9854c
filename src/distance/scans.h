// The passes of distance that run a vector at a time: a maximum and counts
// give the same result in any order, and Canberra's terms are independent
// (only their sum is serial).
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

// Canberra's running sum, in index order, and its count of missing pairs.
struct CanberraSum {
  double sum;
  long long missing;
};
CanberraSum canberraSumPortable(const double *a, const double *b, int n);
CanberraSum canberraSumSse2(const double *a, const double *b, int n);
CanberraSum canberraSumAvx2(const double *a, const double *b, int n);

}  // namespace distance
}  // namespace quorvel

#endif
