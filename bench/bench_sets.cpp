#include "bench_sets.h"

#include <cstring>

#include "frechet/plan.h"
#include "targets/targets.h"

// From bench_cpu.cpp, which builds the cpuid probe.
quorvel::Features probedFeatures();

namespace {

// What a call of the bench's 2000 x 2000 grids takes: the module's own
// reading of the CPU and its own choice of target.
const quorvel::Target &callTarget() { return quorvel::frechet::targetFor(2000, 2000); }

bool isAvx512(const quorvel::Target &target) {
#if defined(QUORVEL_HAVE_AVX512)
  return std::strcmp(target.name, quorvel::kAvx512.name) == 0;
#else
  (void)target;
  return false;
#endif
}

}  // namespace

const char *callSet() { return callTarget().name; }
const char *cpuSet() { return quorvel::firstRunnable(quorvel::kTargets, probedFeatures()).name; }
bool callsTakeAvx512() { return isAvx512(callTarget()); }

const char *noAvx512Reason() {
#if !defined(QUORVEL_HAVE_AVX512)
  return "this build has no AVX-512 kernels (cpu.h)";
#else
  if (callsTakeAvx512()) return nullptr;
  if (!isAvx512(quorvel::firstRunnable(quorvel::kTargets, probedFeatures()))) {
    return "this CPU has no AVX-512 (F, DQ, BW and VL)";
  }
  return "the CPU has AVX-512, but the C library's record hides it (GLIBC_TUNABLES)";
#endif
}
