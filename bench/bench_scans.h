#ifndef QUORVEL_BENCH_SCANS_H
#define QUORVEL_BENCH_SCANS_H

#include <benchmark/benchmark.h>

#include "distance/scans.h"

// One pass of a table of distance scans: method 0 Euclidean, 1 Manhattan,
// 2 maximum, 3 Canberra, 4 binary (as the benchmarks number them).
inline void runScan(const quorvel::distance::Scans &s, int method, const double *a, const double *b,
                    int n) {
  switch (method) {
    case 0:
      benchmark::DoNotOptimize(s.squaresSum(a, b, n));
      break;
    case 1:
      benchmark::DoNotOptimize(s.absSum(a, b, n));
      break;
    case 2:
      benchmark::DoNotOptimize(s.largestAbsDifference(a, b, n));
      break;
    case 3:
      benchmark::DoNotOptimize(s.canberraSum(a, b, n));
      break;
    default:
      benchmark::DoNotOptimize(s.binaryCounts(a, b, n));
  }
}

#endif
