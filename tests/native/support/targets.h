// The module's targets this CPU runs, read apart from the module's own
// reading of the CPU: through the compiler's runtime (__builtin_cpu_supports),
// feature by feature as cpu.h lists them.
#ifndef QUORVEL_TESTS_TARGETS_H
#define QUORVEL_TESTS_TARGETS_H

#include "targets/targets.h"

#include <cstring>
#include <vector>

namespace testing_support {

inline quorvel::Features compilerCpuFeatures() {
  quorvel::Features has = 0;
#if defined(__x86_64__)
#define QUORVEL_FEATURE_SUPPORTED(name, ...) \
  if (__builtin_cpu_supports(#name)) has |= quorvel::featureBit(quorvel::Feature::name);
  QUORVEL_X86_FEATURES(QUORVEL_FEATURE_SUPPORTED)
#undef QUORVEL_FEATURE_SUPPORTED
#endif
  return has;
}

inline bool cpuRuns(const quorvel::Target &target) {
  return (target.needs & ~compilerCpuFeatures()) == 0;
}

// Each set of kernels built that this CPU runs, once (a set's record with
// FMA shares its kernels), the plain C++ one first, then the list's from
// the baseline up.
inline std::vector<const quorvel::Target *> runnableKernelSets() {
  std::vector<const quorvel::Target *> sets;
  const auto add = [&](const quorvel::Target *t) {
    for (const quorvel::Target *s : sets) {
      if (std::strcmp(s->name, t->name) == 0) return;
    }
    if (cpuRuns(*t)) sets.push_back(t);
  };
#if defined(QUORVEL_PORTABLE_KERNELS)
  add(&quorvel::kPortable);
#endif
  const std::size_t n = sizeof quorvel::kTargets / sizeof quorvel::kTargets[0];
  for (std::size_t k = n; k-- > 0;) add(quorvel::kTargets[k]);
  return sets;
}

}  // namespace testing_support

#endif
