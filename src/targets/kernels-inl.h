// One instruction set's kernels, written once: included by targets/*.cpp
// inside a namespace of their own, after they define QUORVEL_SIMD_<set>.
// Its tables of fills and distance scans are what the file then gives the
// module (band.h, distance/scans.h): constant data, no start-up code.
#include "simd-inl.h"
#include "../distance/scans-inl.h"
#include "../frechet/finite-inl.h"
#include "../frechet/band-inl.h"
#include "../frechet/small-inl.h"

constexpr distance::Scans scansTable() {
  return {squaresSum, absSum, canberraSum, largestAbsDifference, binaryCounts};
}

constexpr frechet::Fills fillsTable(const char *name) {
  return {name, Simd::kLanes, runBands, runSmall, runSmallValues, allFinite, costsAreNumbers};
}
