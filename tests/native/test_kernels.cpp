// Every fill kernel against the literal reference, called directly, on
// finite trajectories (the bands' domain: ties, signed zeros, subnormals, and
// huge values whose costs overflow to +Inf), at lengths around the vector
// widths and the band heights and in both orientations, with each way of
// taking the time-and-value cost's roots. Then which kernel a call picks for
// each size and cost, and the monotonicity of pow(x, 0.5) that the max-mode
// shortcut relies on.
#include "cpu.h"
#include "distance/scans.h"
#include "frechet/kernel_choice.h"
#include "frechet/roots.h"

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
using quorvel::frechet::Roots;
namespace d = quorvel::distance;

#if defined(__x86_64__)
bool cpuHasAvx2() { return __builtin_cpu_supports("avx2"); }
bool cpuHasAvx2AndFma() { return cpuHasAvx2() && __builtin_cpu_supports("fma"); }
// What the module's AVX-512 kernel needs (cpu.h).
bool cpuHasAvx512() {
#if defined(QUORVEL_HAVE_AVX512)
  return cpuHasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#else
  return false;
#endif
}
#endif

std::vector<Kernel> runnableKernels() {
  std::vector<Kernel> kernels = {Kernel::lineSweep, Kernel::bandPortable, Kernel::smallPortable};
#if defined(__x86_64__)
  kernels.push_back(Kernel::bandSse2);
  kernels.push_back(Kernel::smallSse2);
  if (cpuHasAvx2()) {
    kernels.push_back(Kernel::bandAvx2);
    kernels.push_back(Kernel::smallAvx2);
  }
  if (cpuHasAvx512()) kernels.push_back(Kernel::bandAvx512);
#elif defined(__aarch64__)
  kernels.push_back(Kernel::bandNeon);
  kernels.push_back(Kernel::smallNeon);
#endif
  return kernels;
}

std::vector<Roots> runnableRoots() {
  std::vector<Roots> roots = {Roots::powEach};
#if defined(QUORVEL_SQRT_ROOTS)
  if (cpuHasAvx2AndFma()) roots.push_back(Roots::sqrtResidual);
#endif
  return roots;
}

const char *name(Kernel k) {
  switch (k) {
    case Kernel::lineSweep:
      return "lineSweep";
    case Kernel::bandPortable:
      return "bandPortable";
    case Kernel::bandSse2:
      return "bandSse2";
    case Kernel::bandAvx2:
      return "bandAvx2";
    case Kernel::bandAvx512:
      return "bandAvx512";
    case Kernel::bandNeon:
      return "bandNeon";
    case Kernel::smallPortable:
      return "smallPortable";
    case Kernel::smallSse2:
      return "smallSse2";
    case Kernel::smallAvx2:
      return "smallAvx2";
    default:
      return "smallNeon";
  }
}

const char *name(Roots r) { return r == Roots::powEach ? "powEach" : "sqrtResidual"; }

void expectMatchesReference(Kernel kernel, Roots roots, const std::vector<double> &P,
                            const std::vector<double> &Q, const std::string &where) {
  const int nP = static_cast<int>(P.size()), nQ = static_cast<int>(Q.size());
  for (const Flags &f : kAllFlags) {
    const std::string at = where + " " + name(kernel) + " " + name(roots) + " nP " +
                           std::to_string(nP) + " nQ " + std::to_string(nQ) + " max " +
                           std::to_string(f.maxMode) + " values " + std::to_string(f.valuesOnly);
    const double dist = quorvel::frechet::distFrechetWith(kernel, roots, P.data(), Q.data(), nP, nQ,
                                                          f.maxMode, f.valuesOnly);
    ASSERT_TRUE(
        sameBits(reference::distFrechet(P.data(), Q.data(), nP, nQ, f.maxMode, f.valuesOnly), dist))
        << at << "\nP " << describe(P) << "\nQ " << describe(Q);

    std::vector<int> path(2 * (P.size() + Q.size()), R_NaInt);
    int length = 0;
    const double result = quorvel::frechet::pathFrechetWith(
        kernel, roots, P.data(), Q.data(), nP, nQ, f.maxMode, f.valuesOnly, path.data(), &length);
    const reference::Coupling expected =
        reference::pathFrechet(P.data(), Q.data(), nP, nQ, f.maxMode, f.valuesOnly);
    ASSERT_TRUE(sameBits(expected.result, result)) << at << " (path)";
    ASSERT_EQ(expected.pathLength, length) << at;
    ASSERT_EQ(expected.path, path) << at;
  }
}

// Every kernel, with every way of taking roots, on one pair.
void expectAllMatchReference(const std::vector<double> &P, const std::vector<double> &Q,
                             const std::string &where) {
  for (Kernel kernel : runnableKernels()) {
    for (Roots roots : runnableRoots()) expectMatchesReference(kernel, roots, P, Q, where);
  }
}

// The other tests take the AVX-512 kernel among all the others where the
// CPU has it; this one says so, or why not.
TEST(Kernels, Avx512BandsRunWhereTheCpuHasThem) {
#if defined(__x86_64__)
  if (!cpuHasAvx512()) GTEST_SKIP() << "no AVX-512 (F, DQ, BW, VL) here, or none in this build";
  EXPECT_EQ(Kernel::bandAvx512, runnableKernels().back());
#else
  GTEST_SKIP() << "AVX-512 is x86-64's";
#endif
}

TEST(Kernels, EachMatchesReferenceAroundTheVectorWidths) {
  Values values(testSeed());
  for (int nP = 1; nP <= 11; ++nP) {
    for (int nQ = 1; nQ <= 11; ++nQ) {
      expectAllMatchReference(values.trajectory(nP, 0.0), values.trajectory(nQ, 0.0), "small");
    }
  }
}

// Every height of the small kernel's band (4 to 32 rows by fours), the
// general kernel's bands of 16 (32 with AVX-512) with a last band of every
// height, and long sides past the stack scratch. Square grids too: there the
// small kernel's first and last steps, which skip vectors, are closest.
TEST(Kernels, EachMatchesReferenceAroundTheBandHeights) {
  Values values(testSeed() + 3);
  for (int shortSide = 12; shortSide <= 66; ++shortSide) {
    const int longSide = values.length(shortSide, shortSide == 32 ? 1000 : 90);
    const auto a = values.trajectory(shortSide, 0.0), b = values.trajectory(longSide, 0.0);
    expectAllMatchReference(a, b, "band");
    if (shortSide % 8 == 0) expectAllMatchReference(b, a, "band, exchanged");
    expectAllMatchReference(a, values.trajectory(shortSide, 0.0), "band, square");
  }
}

TEST(Kernels, EachMatchesReferenceOnLargerGrids) {
  Values values(testSeed() + 7);
  for (int round = 0; round < 40; ++round) {
    const int nP = values.length(1, round < 30 ? 60 : 260);
    const int nQ = values.length(1, round < 30 ? 60 : 260);
    expectAllMatchReference(values.trajectory(nP, 0.0), values.trajectory(nQ, 0.0),
                            "round " + std::to_string(round));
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
  expectAllMatchReference(walk(301), walk(157), "walk");
  expectAllMatchReference(walk(64), walk(300), "walk");
  expectAllMatchReference(walk(20), walk(25), "walk");
  expectAllMatchReference(walk(3001), walk(17), "walk over many chunks of the small kernel");
}

// Time-and-value costs whose squares differ while their roots are one
// double: 1 and 1 + 2^-52 (dt = 1 with dv = 0 or 2^-26) both root to 1, as
// do many sums of these levels. The max-mode path compares squares where it
// can; its directions must still be those of the roots.
TEST(Kernels, PathsOfCostsWhoseRootsTieFollowTheRoots) {
  std::mt19937_64 rng(testSeed() + 13);
  const double levels[] = {0.0, 0x1p-26, 1.0, 1.0 + 0x1p-26, 2.0};
  auto draw = [&](int n) {
    std::vector<double> t(n);
    for (double &v : t) v = levels[rng() % 5];
    return t;
  };
  for (int round = 0; round < 30; ++round) {
    expectAllMatchReference(draw(2 + round), draw(3 + 2 * round % 37), "roots tie");
  }
}

// The small kernels run on inputs nothing has checked: one NaN, NA or
// infinity anywhere (first, inside, last; in the shorter or the longer side,
// past the vectors that load it whole) must give the line sweep's bits.
TEST(Kernels, SmallGridsWithNaNOrInfinityGetTheSweepsBits) {
  const double specials[] = {R_NaReal, nan(), nanWithPayload(12345), inf(), -inf()};
  const struct {
    int nP, nQ;
  } shapes[] = {{1, 1}, {3, 5}, {7, 3}, {12, 12}, {32, 45}, {45, 32}, {2, 300}};
  Values values(testSeed() + 23);
  for (Kernel kernel : runnableKernels()) {
    if (std::string(name(kernel)).rfind("small", 0) != 0) continue;
    for (const auto &shape : shapes) {
      const auto P = values.trajectory(shape.nP, 0.0), Q = values.trajectory(shape.nQ, 0.0);
      for (bool inP : {true, false}) {
        const int n = inP ? shape.nP : shape.nQ;
        for (int at : {0, n / 2, n - 1}) {
          for (double special : specials) {
            auto p = P, q = Q;
            (inP ? p : q)[at] = special;
            for (const Flags &f : kAllFlags) {
              const double dist =
                  quorvel::frechet::distFrechetWith(kernel, Roots::powEach, p.data(), q.data(),
                                                    shape.nP, shape.nQ, f.maxMode, f.valuesOnly);
              ASSERT_TRUE(sameBits(reference::distFrechet(p.data(), q.data(), shape.nP, shape.nQ,
                                                          f.maxMode, f.valuesOnly),
                                   dist))
                  << name(kernel) << " nP " << shape.nP << " nQ " << shape.nQ << " "
                  << describe(special) << " at " << at << (inP ? " in P" : " in Q") << " max "
                  << f.maxMode << " values " << f.valuesOnly;
            }
          }
        }
      }
    }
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

// The same for AVX-512, which QUORVEL_EXPECT_NO_AVX512 says is hidden, and
// hiding AVX2 hides too.
bool expectAvx512(long long work, long long probeFrom) {
#if defined(QUORVEL_HAVE_CPU_PROBE)
  return work >= probeFrom && cpuHasAvx512();
#else
  (void)work, (void)probeFrom;
  return std::getenv("QUORVEL_EXPECT_NO_AVX512") == nullptr &&
         std::getenv("QUORVEL_EXPECT_NO_AVX2") == nullptr && cpuHasAvx512();
#endif
}
#endif

// The same for the square roots' FMA residual; QUORVEL_EXPECT_NO_FMA is set
// where the run hides FMA alone.
bool expectSqrtRoots(long long cells, long long probeFrom) {
#if defined(QUORVEL_SQRT_ROOTS)
#if defined(QUORVEL_HAVE_CPU_PROBE)
  const bool hidden = false;  // the probe asks the CPU, which no tunable hides
#else
  const bool hidden = std::getenv("QUORVEL_EXPECT_NO_FMA") != nullptr;
#endif
  return expectAvx2(cells, probeFrom) && cpuHasAvx2AndFma() && !hidden;
#else
  (void)cells, (void)probeFrom;
  return false;
#endif
}

// The kernel's instruction set, as its name ends: AVX-512 for bands alone.
std::string expectedSet(long long cells, bool band = false) {
#if defined(__x86_64__)
  const long long probeFrom = quorvel::frechet::kCpuProbeMinCells;
  if (band && expectAvx512(cells, probeFrom)) return "Avx512";
  return expectAvx2(cells, probeFrom) ? "Avx2" : "Sse2";
#elif defined(__aarch64__)
  (void)cells, (void)band;
  return "Neon";
#else
  (void)cells, (void)band;
  return "Portable";
#endif
}

TEST(Kernels, CallsPickTheKernelTheirSizeAndInputsAllow) {
  using quorvel::frechet::chooseKernel;
  const struct {
    int nP, nQ;
    bool withPath;
    const char *kind;
  } cases[] = {
      {3, 3, false, "small"},
      {1, 1, false, "small"},
      {32, 32, false, "small"},
      {32, 50000, false, "small"},
      {50000, 12, false, "small"},
      {33, 33, false, "band"},
      {2000, 2000, false, "band"},
      {3, 3, true, "band"},
      {32, 32, true, "band"},
      {2000, 2000, true, "band"},
      {33, 1 << 20, false, "band"},
      {1 << 20, 2, true, "band"},
      // Just below and at the size from which a cpuid probe may run.
      {1999, 1000, false, "band"},
      {2000, 1000, false, "band"},
      // Longer sides than 2^20: the bands' scratch would grow past 64 MiB.
      {33, (1 << 20) + 1, false, "lineSweep"},
      {(1 << 20) + 1, 2, true, "lineSweep"},
  };
  static_assert(quorvel::frechet::kCpuProbeMinCells == 2000 * 1000, "the probe's rows above");
  Values values(testSeed() + 19);
  for (const auto &c : cases) {
    const auto P = values.trajectory(c.nP, 0.0), Q = values.trajectory(c.nQ, 0.0);
    const long long cells = static_cast<long long>(c.nP) * c.nQ;
    const std::string expected = std::string(c.kind) == "lineSweep"
                                     ? c.kind
                                     : c.kind + expectedSet(cells, std::string(c.kind) == "band");
    EXPECT_STREQ(expected.c_str(), name(chooseKernel(P.data(), c.nP, Q.data(), c.nQ, c.withPath)))
        << c.nP << " x " << c.nQ << (c.withPath ? " path" : "");
  }
  // NaN and infinities take the line sweep, except on grids the small kernel
  // takes: it tests the values itself (SmallGridsWithNaNOrInfinityGetTheSweepsBits).
  const std::vector<double> finite = {1, 2, 3}, withNA = {1, R_NaReal, 3}, withNaN = {nan(), 1},
                            withInf = {1, -inf()};
  const std::vector<double> finiteTall(33, 1.0);
  std::vector<double> tallWithNaN(33, 1.0);
  tallWithNaN[32] = nan();
  const std::string small = "small" + expectedSet(9);
  for (const std::vector<double> *t : {&withNA, &withNaN, &withInf}) {
    const int n = static_cast<int>(t->size());
    EXPECT_STREQ(small.c_str(), name(chooseKernel(t->data(), n, finite.data(), 3, false)));
    EXPECT_STREQ(small.c_str(), name(chooseKernel(finite.data(), 3, t->data(), n, false)));
    EXPECT_EQ(Kernel::lineSweep, chooseKernel(t->data(), n, finite.data(), 3, true));
    EXPECT_EQ(Kernel::lineSweep, chooseKernel(finite.data(), 3, t->data(), n, true));
  }
  EXPECT_EQ(Kernel::lineSweep, chooseKernel(tallWithNaN.data(), 33, finiteTall.data(), 33, false));
  EXPECT_EQ(Kernel::lineSweep, chooseKernel(finiteTall.data(), 33, tallWithNaN.data(), 33, false));
  // The time-and-value cost's roots (the values-only cost takes none).
  const long long limit = quorvel::frechet::kCpuProbeMinCells;
  for (const long long cells : {1LL, limit - 1, limit}) {
    EXPECT_STREQ(expectSqrtRoots(cells, limit) ? "sqrtResidual" : "powEach",
                 name(quorvel::frechet::chooseRoots(cells)))
        << cells << " cells";
  }
}

#if defined(QUORVEL_HAVE_CPU_PROBE)
// The module's cpuid probe against the compiler's own reading of the CPU.
TEST(Kernels, CpuProbeAgreesWithTheCompilersReading) {
  EXPECT_EQ(cpuHasAvx2(), quorvel::cpuProbeAvx2());
  EXPECT_EQ(cpuHasAvx2AndFma(), quorvel::cpuProbeAvx2(true));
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
