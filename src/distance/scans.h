// The passes of distance that run a vector at a time: a maximum and counts
// give the same result in any order, and the terms of a sum are independent
// (only the sum itself is serial, in index order). One table of them per
// target (targets/targets.h).
#ifndef QUORVEL_DISTANCE_SCANS_H
#define QUORVEL_DISTANCE_SCANS_H

#include "missing.h"

namespace quorvel {
namespace distance {

// The running sum of a summing method, terms added one at a time in index
// order, and its count of missing pairs.
struct SumAndMissing {
  double sum;
  long long missing;
};

// Pairs of finite values that are not both zero, and those of them with
// exactly one zero.
struct BinaryCounts {
  long long total;
  long long mismatch;
};

struct Scans {
  // Euclidean: (a - b) * (a - b) over finite pairs.
  SumAndMissing (*squaresSum)(const double *a, const double *b, int n);
  // Manhattan: |a - b| over finite pairs.
  SumAndMissing (*absSum)(const double *a, const double *b, int n);
  // Canberra: pairs with a NaN are missing; NaN terms are dropped uncounted.
  SumAndMissing (*canberraSum)(const double *a, const double *b, int n);
  // The largest |a - b| that is not a NaN; -DBL_MAX when every one is.
  double (*largestAbsDifference)(const double *a, const double *b, int n);
  BinaryCounts (*binaryCounts)(const double *a, const double *b, int n);
};

// Calls from this many pairs on ask the CPU where that takes a cpuid probe
// (cpu.h): the fastest scans (maximum, AVX2) take about 0.2 ns a pair at
// that length, so a probe of up to 10 us (cpu.h) is 1% of 5,000,000 pairs.
constexpr long long kCpuProbeMinPairs = 5000000;

}  // namespace distance
}  // namespace quorvel

#endif
