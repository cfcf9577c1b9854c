#include "bench_sets.h"

#include "cpu.h"

namespace {

const char *setName(quorvel::CpuSets sets) {
  using quorvel::cpuBit;
  using quorvel::CpuSet;
  if (sets & cpuBit(CpuSet::avx512)) return "AVX-512";
  if (sets & cpuBit(CpuSet::avx2)) return "AVX2";
#if defined(QUORVEL_X86_64)
  return "SSE2";
#else
  return "plain C++ or NEON";
#endif
}

}  // namespace

// From bench_cpu.cpp, which builds the cpuid probe.
quorvel::CpuSets probedSets();

const char *callSet() { return setName(quorvel::cpuSets(0, 0)); }
const char *cpuSet() { return setName(probedSets()); }

bool callsTakeAvx512() {
  return (quorvel::cpuSets(0, 0) & quorvel::cpuBit(quorvel::CpuSet::avx512)) != 0;
}

const char *noAvx512Reason() {
#if !defined(QUORVEL_HAVE_AVX512)
  return "this build has no AVX-512 kernels (cpu.h)";
#else
  if (callsTakeAvx512()) return nullptr;
  if (!(probedSets() & quorvel::cpuBit(quorvel::CpuSet::avx512))) {
    return "this CPU has no AVX-512 (F, DQ, BW and VL)";
  }
  return "the CPU has AVX-512, but the C library's record hides it (GLIBC_TUNABLES)";
#endif
}
