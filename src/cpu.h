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

// The instruction sets the kernels are built for beyond x86-64's SSE2.
enum class CpuSet {
  avx2,
  avx2Fma,  // AVX2 and FMA: the residual of a square root (frechet/roots.h)
  avx512,   // AVX-512 F, DQ, BW and VL, with AVX2
};

// Some of them, bit 1 << set each.
using CpuSets = unsigned;
constexpr CpuSets cpuBit(CpuSet set) { return 1u << static_cast<int>(set); }

#if defined(QUORVEL_HAVE_CPU_PROBE)
// Every set as the CPU reports it, asked once: leaf 1 for AVX and for
// OSXSAVE (the OS manages the extended state, so xgetbv may run) and FMA,
// XCR0 for the OS saving the XMM and YMM registers on a switch (and for
// AVX-512 the mask registers and the upper ZMM halves), leaf 7 for AVX2 and
// AVX-512. Two cpuid instructions, each a trap to the hypervisor on a
// virtual machine: a CPU with OSXSAVE enumerates leaf 13 (XSAVE), so leaf 7
// needs no check of the highest leaf.
inline CpuSets cpuProbe() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(1, eax, ebx, ecx, edx);
  const unsigned osxsave = 1u << 27, avx = 1u << 28, fma = 1u << 12;
  if ((ecx & (osxsave | avx)) != (osxsave | avx)) return 0;
  const bool hasFma = (ecx & fma) != 0;
  unsigned xcr0Low = 0, xcr0High = 0;
  __asm__ __volatile__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0u));
  if ((xcr0Low & 0x6u) != 0x6u) return 0;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  const unsigned avx2 = 1u << 5, avx512 = 1u << 16 | 1u << 17 | 1u << 30 | 1u << 31;
  if (!(ebx & avx2)) return 0;
  CpuSets sets = cpuBit(CpuSet::avx2);
  if (hasFma) sets |= cpuBit(CpuSet::avx2Fma);
  if ((xcr0Low & 0xe6u) == 0xe6u && (ebx & avx512) == avx512) sets |= cpuBit(CpuSet::avx512);
  return sets;
}
#endif

// The sets a call of `work` units (grid cells, pairs) may run, asked once
// for the call. The probe costs 2 to 9 us on the virtual machines make
// bench has measured it on: only calls of at least `probeFrom` units, for
// which that is under 1% of their time, ask for it; smaller ones run SSE2,
// which every x86-64 has. What the compiler's flags already promise takes no
// question, and the AVX-512 kernels are never assumed (they have their own
// target attribute).
inline CpuSets cpuSets(std::int64_t work, std::int64_t probeFrom) {
  (void)work, (void)probeFrom;
  CpuSets sets = 0;
#if defined(QUORVEL_HAVE_CPU_FEATURES)
  if (CPU_FEATURE_ACTIVE(AVX2)) {
    sets |= cpuBit(CpuSet::avx2);
    if (CPU_FEATURE_ACTIVE(FMA)) sets |= cpuBit(CpuSet::avx2Fma);
    if (CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512DQ) &&
        CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512VL)) {
      sets |= cpuBit(CpuSet::avx512);
    }
  }
#elif defined(QUORVEL_HAVE_CPU_PROBE)
  if (work >= probeFrom) sets = cpuProbe();
#endif
#if defined(__AVX2__)
  sets |= cpuBit(CpuSet::avx2);
#if defined(__FMA__)
  sets |= cpuBit(CpuSet::avx2Fma);
#endif
#endif
#if defined(QUORVEL_AVX512_EMULATION)
  // The tests' AVX-512 kernels in plain C++ (targets/avx512-isa.h) run on
  // any CPU: every call takes them where a CPU with AVX-512 and FMA would.
  sets |= cpuBit(CpuSet::avx512) | cpuBit(CpuSet::avx2Fma);
#endif
#if !defined(QUORVEL_HAVE_AVX512)
  sets &= ~cpuBit(CpuSet::avx512);
#endif
  return sets;
}

inline bool cpuHas(CpuSet set, std::int64_t work, std::int64_t probeFrom) {
  return (cpuSets(work, probeFrom) & cpuBit(set)) != 0;
}

}  // namespace quorvel

#endif
