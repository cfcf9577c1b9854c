// Every fill kernel against the literal reference, called directly, on
// finite trajectories (the wavefront's domain: ties, signed zeros,
// subnormals, and huge values whose costs overflow to +Inf), at lengths
// around the vector widths and in both orientations. Then which kernel a call
// picks, and the monotonicity of pow(x, 0.5) that the max-mode shortcut
// relies on.
#include "cpu.h"
#include "distance/scans.h"
#include "frechet/kernel_choice.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "reference/reference.h"
#include "support/doubles.h"
#include "support/frechet_calls.h"

namespace {

using namespace testing_support;
using quorvel::frechet::Kernel;
namespace d = quorvel::distance;

#if defined(__x86_64__)
bool cpuHasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

std::vector<Kernel> runnableKernels() {
  std::vector<Kernel> kernels = {Kernel::lineSweep, Kernel::wavefrontPortable};
#if defined(__x86_64__)
  kernels.push_back(Kernel::wavefrontSse2);
  if (cpuHasAvx2()) kernels.push_back(Kernel::wavefrontAvx2);
#elif defined(__aarch64__)
  kernels.push_back(Kernel::wavefrontNeon);
#endif
  return kernels;
}

const char *name(Kernel k) {
  switch (k) {
    case Kernel::lineSweep:
      return "lineSweep";
    case Kernel::wavefrontPortable:
      return "wavefrontPortable";
    case Kernel::wavefrontSse2:
      return "wavefrontSse2";
    case Kernel::wavefrontAvx2:
      return "wavefrontAvx2";
    default:
      return "wavefrontNeon";
  }
}

void expectMatchesReference(Kernel kernel, const std::vector<double> &P,
                            const std::vector<double> &Q, const std::string &where) {
  const int nP = static_cast<int>(P.size()), nQ = static_cast<int>(Q.size());
  for (const Flags &f : kAllFlags) {
    const std::string at = where + " " + name(kernel) + " nP " + std::to_string(nP) + " nQ " +
                           std::to_string(nQ) + " max " + std::to_string(f.maxMode) + " values " +
                           std::to_string(f.valuesOnly);
    const double dist = quorvel::frechet::distFrechetWith(kernel, P.data(), Q.data(), nP, nQ,
                                                          f.maxMode, f.valuesOnly);
    ASSERT_TRUE(
        sameBits(reference::distFrechet(P.data(), Q.data(), nP, nQ, f.maxMode, f.valuesOnly), dist))
        << at << "\nP " << describe(P) << "\nQ " << describe(Q);

    std::vector<int> path(2 * (P.size() + Q.size()), R_NaInt);
    int length = 0;
    const double result = quorvel::frechet::pathFrechetWith(
        kernel, P.data(), Q.data(), nP, nQ, f.maxMode, f.valuesOnly, path.data(), &length);
    const reference::Coupling expected =
        reference::pathFrechet(P.data(), Q.data(), nP, nQ, f.maxMode, f.valuesOnly);
    ASSERT_TRUE(sameBits(expected.result, result)) << at << " (path)";
    ASSERT_EQ(expected.pathLength, length) << at;
    ASSERT_EQ(expected.path, path) << at;
  }
}

TEST(Kernels, EachMatchesReferenceAroundTheVectorWidths) {
  Values values(testSeed());
  for (Kernel kernel : runnableKernels()) {
    for (int nP = 1; nP <= 11; ++nP) {
      for (int nQ = 1; nQ <= 11; ++nQ) {
        expectMatchesReference(kernel, values.trajectory(nP, 0.0), values.trajectory(nQ, 0.0),
                               "small");
      }
    }
  }
}

TEST(Kernels, EachMatchesReferenceOnLargerGrids) {
  Values values(testSeed() + 7);
  for (Kernel kernel : runnableKernels()) {
    for (int round = 0; round < 40; ++round) {
      const int nP = values.length(1, round < 30 ? 60 : 260);
      const int nQ = values.length(1, round < 30 ? 60 : 260);
      expectMatchesReference(kernel, values.trajectory(nP, 0.0), values.trajectory(nQ, 0.0),
                             "round " + std::to_string(round));
    }
  }
}

// Measured-looking data: few ties, no special values.
TEST(Kernels, EachMatchesReferenceOnRandomWalks) {
  std::mt19937_64 rng(testSeed() + 11);
  std::normal_distribution<double> step(0.0, 1.0);
  auto walk = [&](int n) {
    std::vector<double> t(n);
    double x = 0;
    for (double &v : t) v = (x += step(rng));
    return t;
  };
  for (Kernel kernel : runnableKernels()) {
    expectMatchesReference(kernel, walk(301), walk(157), "walk");
    expectMatchesReference(kernel, walk(64), walk(300), "walk");
  }
}

#if defined(__x86_64__)
// Whether a call of `work` units should run AVX2 here. QUORVEL_EXPECT_NO_AVX2
// is set where the run hides AVX2 from the C library (CMakeLists.txt). Where
// the module has no record of the CPU (Windows, or a build as for such a C
// library, QUORVEL_NO_CPU_RECORD) it asks the CPU itself, which no tunable
// hides, and only from probeFrom units.
bool expectAvx2(long long work, long long probeFrom) {
#if defined(QUORVEL_HAVE_CPU_PROBE)
  return work >= probeFrom && cpuHasAvx2();
#else
  (void)work, (void)probeFrom;
  return std::getenv("QUORVEL_EXPECT_NO_AVX2") == nullptr && cpuHasAvx2();
#endif
}
#endif

TEST(Kernels, CallsPickTheFastestKernelTheirInputsAllow) {
  using quorvel::frechet::chooseKernel;
  const std::vector<double> withNA = {1, R_NaReal, 3}, withNaN = {nan(), 1}, withInf = {1, -inf()};
  // Grids just below and at the size from which a cpuid probe may run.
  const long long limit = quorvel::frechet::kCpuProbeMinCells;
  const std::vector<double> rows(1000, 1.0), finite(limit / 1000, 2.0);
  for (const int nP : {999, 1000}) {
    const long long cells = static_cast<long long>(nP) * static_cast<long long>(finite.size());
    const Kernel chosen = chooseKernel(rows.data(), nP, finite.data(), int(finite.size()));
#if defined(__x86_64__)
    EXPECT_STREQ(expectAvx2(cells, limit) ? "wavefrontAvx2" : "wavefrontSse2", name(chosen))
        << cells << " cells";
#elif defined(__aarch64__)
    EXPECT_STREQ("wavefrontNeon", name(chosen)) << cells << " cells";
#else
    EXPECT_STREQ("wavefrontPortable", name(chosen)) << cells << " cells";
#endif
  }
  for (const std::vector<double> *t : {&withNA, &withNaN, &withInf}) {
    const int n = static_cast<int>(t->size());
    EXPECT_EQ(Kernel::lineSweep, chooseKernel(t->data(), n, finite.data(), 3));
    EXPECT_EQ(Kernel::lineSweep, chooseKernel(finite.data(), 3, t->data(), n));
  }
}

#if defined(QUORVEL_HAVE_CPU_PROBE)
// The module's cpuid probe against the compiler's own reading of the CPU.
TEST(Kernels, CpuProbeAgreesWithTheCompilersReading) {
  EXPECT_EQ(cpuHasAvx2(), quorvel::cpuProbeAvx2());
}
#endif

TEST(Kernels, DistanceCallsPickTheWidestScansTheCpuHas) {
  const long long limit = d::kCpuProbeMinPairs;
  for (const long long n : {1LL, 63LL, 64LL, limit - 1, limit}) {
    const d::Scans *chosen = &d::chooseScans(static_cast<int>(n));
#if defined(__x86_64__)
    const bool avx2 = n >= 64 && expectAvx2(n, limit);
    EXPECT_EQ(avx2 ? &d::kAvx2Scans : &d::kSse2Scans, chosen)
        << n << " pairs: expected " << (avx2 ? "AVX2" : "SSE2");
#elif defined(__aarch64__)
    EXPECT_EQ(&d::kNeonScans, chosen) << n << " pairs";
#else
    EXPECT_EQ(&d::kPortableScans, chosen) << n << " pairs";
#endif
  }
}

// The vector passes of distance, each instruction set on its own: sums and
// missing counts, the maximum and the binary counts.
TEST(Kernels, DistancePassesMatchTheirRules) {
  std::vector<std::pair<const char *, const d::Scans *>> targets = {
      {"portable", &d::kPortableScans}};
#if defined(__x86_64__)
  targets.push_back({"sse2", &d::kSse2Scans});
  if (cpuHasAvx2()) targets.push_back({"avx2", &d::kAvx2Scans});
#elif defined(__aarch64__)
  targets.push_back({"neon", &d::kNeonScans});
#endif
  Values values(testSeed() + 17);
  for (int round = 0; round < 300; ++round) {
    const int n = values.length(0, round < 200 ? 40 : 1000);
    const auto a = values.trajectory(n, (round % 4) * 0.15), b = values.trajectory(n, 0.1);
    const double maximum = reference::distance(a.data(), b.data(), n, inf());
    const double binary = reference::distance(a.data(), b.data(), n, -2.0);
    for (const auto &[targetName, scans] : targets) {
      const std::string at = std::string(targetName) + " round " + std::to_string(round);
      const decltype(d::Scans::squaresSum) sums[] = {scans->squaresSum, scans->absSum, nullptr,
                                                     scans->canberraSum};
      const double selectors[] = {2.0, 1.0, 0.0, -1.0};
      for (int method : {0, 1, 3}) {
        const reference::SumAndMissing expected =
            reference::distanceSum(a.data(), b.data(), n, selectors[method]);
        const d::SumAndMissing got = sums[method](a.data(), b.data(), n);
        ASSERT_TRUE(sameBits(expected.sum, got.sum)) << at << " method " << method;
        ASSERT_EQ(expected.missing, got.missing) << at << " method " << method;
      }
      const double largest = scans->largestAbsDifference(a.data(), b.data(), n);
      ASSERT_TRUE(sameBits(maximum, largest == -DBL_MAX ? R_NaReal : largest)) << at;
      const d::BinaryCounts c = scans->binaryCounts(a.data(), b.data(), n);
      ASSERT_TRUE(sameBits(binary, c.total == 0 ? R_NaReal : double(c.mismatch) / double(c.total)))
          << at;
    }
  }
}

// Max mode with the time-and-value cost runs on squared costs and takes one
// pow at the end; that gives the bits of a pow per cell only if pow(x, 0.5)
// never decreases. Checked on neighbouring doubles across the exponent range.
TEST(Kernels, PowOfOneHalfNeverDecreases) {
  std::mt19937_64 rng(testSeed() + 13);
  std::uniform_int_distribution<std::uint64_t> bits(0, 0x7fefffffffffffffull);
  for (int k = 0; k < 2000000; ++k) {
    const double x = fromBits(bits(rng));
    const double next = std::nextafter(x, inf());
    ASSERT_LE(std::pow(x, 0.5), std::pow(next, 0.5)) << describe(x);
  }
}

}  // namespace
