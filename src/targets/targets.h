// The targets: one record each of what an instruction set runs, and the
// list, best first, from which every call takes the first its CPU has
// (cpu.h, firstRunnable). Each record is constant data defined in its
// targets/*.cpp file: no start-up code, nothing stored at the call.
#ifndef QUORVEL_TARGETS_TARGETS_H
#define QUORVEL_TARGETS_TARGETS_H

#include "../cpu.h"
#include "../distance/scans.h"
#include "../frechet/band.h"
#include "../frechet/roots.h"

namespace quorvel {

struct Target {
  const char *name;  // the instruction set, as tests and benchmarks print it
  Features needs;    // what the CPU must have: featuresOf(its target string)
  distance::Scans scans;
  frechet::Fills fills;
  frechet::RootsFn roots;  // the time-and-value cost's roots (frechet/roots.h)
  // Where set, the target whose fills take the small grids shorter than
  // smallValuesFrom rows (values alone) or smallFrom (time and value), on
  // which they gain over this one's.
  const Target *smallBelow;
  int smallValuesFrom, smallFrom;
};

extern const Target kPortable;  // with QUORVEL_PORTABLE_KERNELS (cpu.h)
extern const Target kSse2;      // x86-64 only
extern const Target kAvx2;
extern const Target kAvx2Fma;    // with QUORVEL_SQRT_ROOTS (frechet/roots.h)
extern const Target kAvx512;     // with QUORVEL_HAVE_AVX512 (cpu.h)
extern const Target kAvx512Fma;  // with QUORVEL_SQRT_ROOTS_AVX512
extern const Target kNeon;       // aarch64 only

// Best first; the last needs nothing. The plain C++ kernels run where no
// vector set of ours does.
inline constexpr const Target *kTargets[] = {
#if defined(QUORVEL_X86_64)
#if defined(QUORVEL_SQRT_ROOTS_AVX512)
    &kAvx512Fma,
#endif
#if defined(QUORVEL_HAVE_AVX512)
    &kAvx512,
#endif
#if defined(QUORVEL_SQRT_ROOTS)
    &kAvx2Fma,
#endif
    &kAvx2,      &kSse2,
#elif defined(__aarch64__)
    &kNeon,
#else
    &kPortable,
#endif
};

// The last of the list, which every CPU runs.
inline constexpr const Target *kBaseline = kTargets[sizeof kTargets / sizeof kTargets[0] - 1];

namespace distance {

// The target a distance call of n pairs runs: the best the CPU has. Short
// trajectories skip asking the CPU and run the baseline's scans. Where
// asking takes a cpuid probe (cpu.h), only from kCpuProbeMinPairs pairs on.
inline const Target &targetFor(int n) {
  return n < 64 ? *kBaseline : firstRunnable(kTargets, cpuFeatures(n, kCpuProbeMinPairs));
}

}  // namespace distance
}  // namespace quorvel

#endif
