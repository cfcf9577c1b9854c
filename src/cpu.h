// Which vector kernels this CPU runs: its features, and the first target of
// a list (targets/targets.h) it has. Asked at the call, stored nowhere, with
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

#include <cstddef>
#include <cstdint>

// The instruction sets of the targets, each spelled once: the target
// attribute their kernels are compiled with, and (featuresOf) what the CPU
// must have to run them.
#define QUORVEL_ISA_AVX2 "avx2"
#define QUORVEL_ISA_AVX512 "avx2,avx512f,avx512dq,avx512bw,avx512vl"
// The square roots' exact residual (frechet/roots.h) with an instruction set.
#define QUORVEL_WITH_FMA(isa) isa ",fma"

// The x86-64 features the targets name, each once: its name in target
// attributes (and __builtin_cpu_supports), glibc's name for it, where cpuid
// reports it (leaf 1's ecx or leaf 7's ebx, and the bit), and the register
// state (bits of XCR0) the OS must save for it: XMM and YMM, and for AVX-512
// the mask registers and the upper ZMM halves as well.
#define QUORVEL_X86_FEATURES(X)              \
  X(avx2, AVX2, leaf7ebx, 5, 0x06u)          \
  X(fma, FMA, leaf1ecx, 12, 0x06u)           \
  X(avx512f, AVX512F, leaf7ebx, 16, 0xe6u)   \
  X(avx512dq, AVX512DQ, leaf7ebx, 17, 0xe6u) \
  X(avx512bw, AVX512BW, leaf7ebx, 30, 0xe6u) \
  X(avx512vl, AVX512VL, leaf7ebx, 31, 0xe6u)

namespace quorvel {

enum class Feature {
#define QUORVEL_FEATURE_ENUMERATOR(name, ...) name,
  QUORVEL_X86_FEATURES(QUORVEL_FEATURE_ENUMERATOR)
#undef QUORVEL_FEATURE_ENUMERATOR
};

// Some features, bit 1 << feature each.
using Features = unsigned;
constexpr Features featureBit(Feature f) { return 1u << static_cast<int>(f); }
// A name featuresOf does not know: no CPU reading sets it, so a target that
// asks for it never runs.
constexpr Features kUnknownFeature = 1u << 31;

// The features a target string names ("avx2,fma"); "" for the baseline.
constexpr Features featuresOf(const char *isa) {
  Features needs = 0;
  while (*isa != '\0') {
    std::size_t n = 0;
    while (isa[n] != '\0' && isa[n] != ',') ++n;
    Features bit = kUnknownFeature;
    const auto named = [&](const char *name) {
      std::size_t k = 0;
      while (k < n && name[k] == isa[k]) ++k;
      return k == n && name[n] == '\0';
    };
#define QUORVEL_FEATURE_NAMED(name, ...) \
  if (named(#name)) bit = featureBit(Feature::name);
    QUORVEL_X86_FEATURES(QUORVEL_FEATURE_NAMED)
#undef QUORVEL_FEATURE_NAMED
    needs |= bit;
    isa += n;
    if (*isa == ',') ++isa;
  }
  return needs;
}

#if defined(QUORVEL_HAVE_CPU_PROBE)
// Every feature as the CPU reports it: leaf 1 for AVX and OSXSAVE (the OS
// manages the extended state, so xgetbv may run) and for its own features,
// XCR0 for the state the OS saves on a switch, leaf 7 for the others. Two
// cpuid instructions, each a trap to the hypervisor on a virtual machine: a
// CPU with OSXSAVE enumerates leaf 13 (XSAVE), so leaf 7 needs no check of
// the highest leaf.
inline Features cpuProbe() {
  unsigned eax = 0, ebx = 0, leaf1ecx = 0, edx = 0;
  __cpuid(1, eax, ebx, leaf1ecx, edx);
  const unsigned osxsave = 1u << 27, avx = 1u << 28;
  if ((leaf1ecx & (osxsave | avx)) != (osxsave | avx)) return 0;
  unsigned xcr0 = 0, xcr0High = 0;
  __asm__ __volatile__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0u));
  unsigned leaf7ebx = 0, ecx = 0;
  __cpuid_count(7, 0, eax, leaf7ebx, ecx, edx);
  Features has = 0;
#define QUORVEL_FEATURE_PROBED(name, glibcName, word, bit, state) \
  if ((word >> bit & 1u) != 0 && (xcr0 & state) == state) has |= featureBit(Feature::name);
  QUORVEL_X86_FEATURES(QUORVEL_FEATURE_PROBED)
#undef QUORVEL_FEATURE_PROBED
  return has;
}
#endif

// The features a call of `work` units (grid cells, pairs) may use, asked
// once for the call. The probe costs 2 to 9 us on the virtual machines make
// bench has measured it on: only calls of at least `probeFrom` units, for
// which that is under 1% of their time, ask for it; smaller ones run SSE2,
// which every x86-64 has. What the compiler's flags already promise takes no
// question, and AVX-512 is never assumed (its kernels have their own target
// attribute).
inline Features cpuFeatures(std::int64_t work, std::int64_t probeFrom) {
  (void)work, (void)probeFrom;
  Features has = 0;
#if defined(QUORVEL_HAVE_CPU_FEATURES)
#define QUORVEL_FEATURE_ACTIVE(name, glibcName, ...) \
  if (CPU_FEATURE_ACTIVE(glibcName)) has |= featureBit(Feature::name);
  QUORVEL_X86_FEATURES(QUORVEL_FEATURE_ACTIVE)
#undef QUORVEL_FEATURE_ACTIVE
#elif defined(QUORVEL_HAVE_CPU_PROBE)
  if (work >= probeFrom) has = cpuProbe();
#endif
#if defined(__AVX2__)
  has |= featureBit(Feature::avx2);
#endif
#if defined(__FMA__)
  has |= featureBit(Feature::fma);
#endif
  return has;
}

// The one choice of what runs: the first record of a priority list (best
// first) whose features `has` holds. The list ends with a record that needs
// nothing.
template <class Record, std::size_t N>
[[gnu::always_inline]] inline const Record &firstRunnable(const Record *const (&list)[N],
                                                          Features has) {
  for (std::size_t k = 0; k + 1 < N; ++k) {
    if ((list[k]->needs & ~has) == 0) return *list[k];
  }
  return *list[N - 1];
}

}  // namespace quorvel

#endif
