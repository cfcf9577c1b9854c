// Which vector kernels this CPU runs. Asked at the call, stored nowhere: the
// loader's record of the CPU is read, with no cpuid instruction (it traps to
// the hypervisor on virtual machines) and no start-up code of ours.
#ifndef QUORVEL_CPU_H
#define QUORVEL_CPU_H

#if (defined(__x86_64__) || defined(_M_X64)) && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
#if defined(__clang__)
#define _Bool bool             // the header is C; clang's C++ knows no _Bool
#include <sys/platform/x86.h>  // glibc 2.33 and later
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define QUORVEL_HAVE_CPU_FEATURES 1
#endif
#endif

#if defined(__x86_64__) || defined(_M_X64)
#define QUORVEL_X86_64 1
#endif

namespace quorvel {

inline bool cpuHasAvx2() {
#if defined(__AVX2__)
  return true;
#elif defined(QUORVEL_HAVE_CPU_FEATURES)
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  return false;  // older C libraries: the SSE2 kernels, which every x86-64 runs
#endif
}

// The residual of a square root takes a fused multiply-add (roots.h).
inline bool cpuHasAvx2AndFma() {
#if defined(__AVX2__) && defined(__FMA__)
  return true;
#elif defined(QUORVEL_HAVE_CPU_FEATURES)
  return cpuHasAvx2() && CPU_FEATURE_ACTIVE(FMA);
#else
  return false;
#endif
}

}  // namespace quorvel

#endif
