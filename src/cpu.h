// Which vector kernels this CPU runs. Asked at the call, stored nowhere, with
// no start-up code of ours. Where the C library keeps a record of the CPU
// (glibc 2.33 and later) it is read: no cpuid instruction, which traps to the
// hypervisor on virtual machines. Elsewhere (older glibc, macOS, Windows) the
// CPU itself is asked, but only for calls long enough to pay for it.
#ifndef QUORVEL_CPU_H
#define QUORVEL_CPU_H

#if defined(__x86_64__) || defined(_M_X64)
#define QUORVEL_X86_64 1
#endif

// The plain C++ kernels: the module's own on CPUs without a vector set of
// ours, and in the tests' builds (QUORVEL_ALL_KERNELS, CMakeLists.txt),
// which check the kernels' logic apart from any instruction set. Elsewhere
// nothing would call them.
#if defined(QUORVEL_ALL_KERNELS) || !(defined(QUORVEL_X86_64) || defined(__aarch64__))
#define QUORVEL_PORTABLE_KERNELS 1
#endif

// The AVX-512 band kernel: x86-64 with gcc or clang, not on Windows, whose
// compilers keep the stack aligned to 16 bytes only.
#if defined(QUORVEL_X86_64) && defined(__GNUC__) && !defined(_WIN32)
#define QUORVEL_HAVE_AVX512 1
#endif

// QUORVEL_NO_CPU_RECORD: build as for a C library without the record (the
// tests use it to run the probe below on this machine).
#if defined(QUORVEL_X86_64) && defined(__has_include) && !defined(QUORVEL_NO_CPU_RECORD)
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

#if defined(QUORVEL_X86_64) && !defined(QUORVEL_HAVE_CPU_FEATURES) && defined(__GNUC__) && \
    (!defined(__AVX2__) || defined(QUORVEL_HAVE_AVX512))
#include <cpuid.h>  // gcc, clang and mingw
#define QUORVEL_HAVE_CPU_PROBE 1
#endif

#include <cstdint>

namespace quorvel {

#if defined(QUORVEL_HAVE_CPU_PROBE)
// AVX2 as the CPU reports it: leaf 1 for AVX and for OSXSAVE (the OS manages
// the extended state, so xgetbv may run), XCR0 for the OS saving the XMM and
// YMM registers on a switch, leaf 7 for AVX2 itself. Two cpuid instructions,
// each a trap to the hypervisor on a virtual machine: a CPU with OSXSAVE
// enumerates leaf 13 (XSAVE), so leaf 7 needs no check of the highest leaf.
// withFma: FMA too, from the same leaf 1.
inline bool cpuProbeAvx2(bool withFma = false) {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(1, eax, ebx, ecx, edx);
  const unsigned osxsave = 1u << 27, avx = 1u << 28, fma = 1u << 12;
  if ((ecx & (osxsave | avx)) != (osxsave | avx)) return false;
  if (withFma && !(ecx & fma)) return false;
  unsigned xcr0Low = 0, xcr0High = 0;
  __asm__ __volatile__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0u));
  const unsigned xmmAndYmm = 0x6u;
  if ((xcr0Low & xmmAndYmm) != xmmAndYmm) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & (1u << 5)) != 0;
}

// AVX-512 F, DQ, BW and VL, with AVX2, as the CPU reports them: XCR0 for the
// OS saving the mask registers and the upper halves of the ZMM registers
// too, leaf 7 for the instructions.
inline bool cpuProbeAvx512() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(1, eax, ebx, ecx, edx);
  const unsigned osxsave = 1u << 27, avx = 1u << 28;
  if ((ecx & (osxsave | avx)) != (osxsave | avx)) return false;
  unsigned xcr0Low = 0, xcr0High = 0;
  __asm__ __volatile__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0u));
  const unsigned xmmYmmAndZmm = 0xe6u;
  if ((xcr0Low & xmmYmmAndZmm) != xmmYmmAndZmm) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  const unsigned wanted = 1u << 5 | 1u << 16 | 1u << 17 | 1u << 30 | 1u << 31;
  return (ebx & wanted) == wanted;
}
#endif

// Whether a call of `work` units (grid cells, pairs) runs the AVX2 kernels.
// The probe costs about 2 us on a virtual machine (measured by make bench):
// only calls of at least `probeFrom` units, for which that is under 1% of
// their time, ask for it; smaller ones run SSE2, which every x86-64 has.
inline bool cpuHasAvx2For(std::int64_t work, std::int64_t probeFrom) {
#if defined(__AVX2__)
  (void)work, (void)probeFrom;
  return true;
#elif defined(QUORVEL_HAVE_CPU_FEATURES)
  (void)work, (void)probeFrom;
  return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(QUORVEL_HAVE_CPU_PROBE)
  return work >= probeFrom && cpuProbeAvx2();
#else
  (void)work, (void)probeFrom;
  return false;
#endif
}

// The same for AVX-512 (F, DQ, BW, VL) with AVX2, where the module has its
// kernel.
inline bool cpuHasAvx512For(std::int64_t work, std::int64_t probeFrom) {
#if !defined(QUORVEL_HAVE_AVX512)
  (void)work, (void)probeFrom;
  return false;
#elif defined(QUORVEL_HAVE_CPU_FEATURES)
  (void)work, (void)probeFrom;
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512DQ) &&
         CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512VL);
#elif defined(QUORVEL_HAVE_CPU_PROBE)
  return work >= probeFrom && cpuProbeAvx512();
#else
  (void)work, (void)probeFrom;
  return false;
#endif
}

// The same for AVX2 with FMA, which the residual of a square root takes
// (frechet/roots.h).
inline bool cpuHasAvx2AndFmaFor(std::int64_t work, std::int64_t probeFrom) {
#if defined(__AVX2__) && defined(__FMA__)
  (void)work, (void)probeFrom;
  return true;
#elif defined(QUORVEL_HAVE_CPU_FEATURES)
  (void)work, (void)probeFrom;
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(FMA);
#elif defined(QUORVEL_HAVE_CPU_PROBE)
  return work >= probeFrom && cpuProbeAvx2(true);
#else
  (void)work, (void)probeFrom;
  return false;
#endif
}

}  // namespace quorvel

#endif
