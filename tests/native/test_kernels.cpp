// Every fill kernel against the literal reference, called directly, on
// finite trajectories (the wavefront's domain: ties, signed zeros,
// subnormals, and huge values whose costs overflow to +Inf), at lengths
// around the vector widths and in both orientations. Then which kernel a call
// picks, and the monotonicity of pow(x, 0.5) that the max-mode shortcut
// relies on.
#include "distance/scans.h"
#include "frechet/kernels.h"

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

TEST(Kernels, CallsPickTheFastestKernelTheirInputsAllow) {
  const std::vector<double> finite = {1, 2, 3}, withNA = {1, R_NaReal, 3}, withNaN = {nan(), 1},
                            withInf = {1, -inf()};
  // QUORVEL_EXPECT_KERNEL names the kernel the run must see: SSE2 where AVX2
  // is hidden from the C library (tests/native/CMakeLists.txt), NEON on arm64
  // (scripts/test-arm64.sh).
  const char *expected = std::getenv("QUORVEL_EXPECT_KERNEL");
  const Kernel chosen = quorvel::frechet::chooseKernel(finite.data(), 3, finite.data(), 3);
#if defined(__x86_64__)
  EXPECT_STREQ(expected       ? expected
               : cpuHasAvx2() ? "wavefrontAvx2"
                              : "wavefrontSse2",
               name(chosen));
#elif defined(__aarch64__)
  EXPECT_STREQ(expected ? expected : "wavefrontNeon", name(chosen));
#else
  EXPECT_STREQ(expected ? expected : "wavefrontPortable", name(chosen));
#endif
  for (const std::vector<double> *t : {&withNA, &withNaN, &withInf}) {
    const int n = static_cast<int>(t->size());
    EXPECT_EQ(Kernel::lineSweep, quorvel::frechet::chooseKernel(t->data(), n, finite.data(), 3));
    EXPECT_EQ(Kernel::lineSweep, quorvel::frechet::chooseKernel(finite.data(), 3, t->data(), n));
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
