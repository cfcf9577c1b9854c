// A target's tables of kernels, from the bodies its file included before
// this one, inside the same namespace. The file defines the module's tables
// from them (band.h, distance/scans.h): constant data, no start-up code.

constexpr distance::Scans scansTable() {
  return {squaresSum, absSum, canberraSum, largestAbsDifference, binaryCounts};
}

constexpr frechet::Fills fillsTable(const char *name) {
  return {name, Simd::kLanes, runBands, runSmall, runSmallValues, allFinite};
}
