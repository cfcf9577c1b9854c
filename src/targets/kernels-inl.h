// One instruction set's kernels, written once: included by targets/*.cpp
// inside a namespace of their own, after they define QUORVEL_SIMD_<set>.
// targetRecord gives the file's record (targets.h): constant data, no
// start-up code.
#include "simd-inl.h"
#include "../distance/scans-inl.h"
#include "../frechet/finite-inl.h"
#include "../frechet/band-inl.h"
#include "../frechet/small-inl.h"

// features: the target string the CPU must match (cpu.h); smallBelow and
// the heights as targets.h says.
constexpr Target targetRecord(const char *name, const char *features, frechet::RootsFn roots,
                              const Target *smallBelow = nullptr, int smallValuesFrom = 0,
                              int smallFrom = 0) {
  return {name,
          featuresOf(features),
          {squaresSum, absSum, canberraSum, largestAbsDifference, binaryCounts},
          {Simd::kLanes,
           byModeAndCost<DistanceBands>(),
           {byModeAndCost<PathBands<false>::Fill>(), byModeAndCost<PathBands<true>::Fill>()},
           {runSmall<false>, runSmall<true>},
           {runSmallValues<false>, runSmallValues<true>},
           allFinite,
           costsAreNumbers},
          roots,
          smallBelow,
          smallValuesFrom,
          smallFrom};
}
