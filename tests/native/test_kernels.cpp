// Every fill kernel against the literal reference, called directly, on
// finite trajectories (the bands' domain: ties, signed zeros, subnormals, and
// huge values whose costs overflow to +Inf), at lengths around the vector
// widths and the band heights and in both orientations, with each way of
// taking the time-and-value cost's roots. Then which kernel a call picks for
// each size and cost, and the monotonicity of pow(x, 0.5) that the max-mode
// shortcut relies on.
#include "frechet/plan.h"
#include "frechet/roots.h"
#include "targets/targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "reference/reference.h"
#include "support/doubles.h"
#include "support/frechet_calls.h"
#include "support/targets.h"

namespace {

using namespace testing_support;
namespace f = quorvel::frechet;
using f::Plan;
using f::Route;
using quorvel::Target;
namespace d = quorvel::distance;

#if defined(__x86_64__)
bool cpuHasAvx2() { return cpuRuns(quorvel::kAvx2); }
bool cpuHasAvx2AndFma() {
  return cpuHasAvx2() && (compilerCpuFeatures() & quorvel::featureBit(quorvel::Feature::fma));
}
// What the module's AVX-512 kernels need (cpu.h); their plain C++ build
// (QUORVEL_AVX512_EMULATION) has a record that needs nothing.
bool cpuHasAvx512() {
#if defined(QUORVEL_HAVE_AVX512)
  return cpuRuns(quorvel::kAvx512);
#else
  return false;
#endif
}
#endif

#if defined(QUORVEL_AVX512_EMULATION)
constexpr bool kEmulatedAvx512 = true;  // every call takes it, whatever the CPU
#else
constexpr bool kEmulatedAvx512 = false;
#endif

// The sets of kernels this CPU runs; in the emulated build AVX-512's alone
// (the others are the plain build's, which its test_kernels tests).
std::vector<const Target *> kernelSetsUnderTest() {
#if defined(QUORVEL_HAVE_AVX512)
  if (kEmulatedAvx512) return {&quorvel::kAvx512};
#endif
  return runnableKernelSets();
}

// The ways of computing a call: the line sweep, and each set of kernels'
// bands, and its small grids as a call takes them (the bands for taller
// grids and for paths).
struct Way {
  std::string name;
  Route fastest;
  const Target *target;
};

std::vector<Way> runnableWays() {
  const std::vector<const Target *> sets = kernelSetsUnderTest();
  std::vector<Way> ways = {{"lineSweep", Route::lineSweep, sets[0]}};
  for (const Target *target : sets) {
    ways.push_back({std::string("bands ") + target->name, Route::bands, target});
    ways.push_back({std::string("small ") + target->name, Route::smallValues, target});
  }
  return ways;
}

struct Roots {
  const char *name;
  f::RootsFn roots;
};

std::vector<Roots> runnableRoots() {
  std::vector<Roots> roots = {{"powRoots", f::powRoots}};
#if defined(QUORVEL_SQRT_ROOTS)
  if (cpuRuns(quorvel::kAvx2Fma) && !kEmulatedAvx512) roots.push_back({"sqrtRoots", f::sqrtRoots});
#endif
#if defined(QUORVEL_SQRT_ROOTS_AVX512)
  if (cpuRuns(quorvel::kAvx512Fma)) roots.push_back({"sqrtRootsAvx512", f::sqrtRootsAvx512});
#endif
  return roots;
}

// The name of a way of taking roots, as runnableRoots gives them.
std::string rootsName(f::RootsFn fn) {
  for (const Roots &roots : runnableRoots()) {
    if (roots.roots == fn) return roots.name;
  }
  return "unknown";
}

f::Call callOf(const std::vector<double> &P, const std::vector<double> &Q, Flags flags,
               bool withPath) {
  return f::callOf(P.data(), static_cast<int>(P.size()), Q.data(), static_cast<int>(Q.size()),
                   flags.maxMode, flags.valuesOnly, withPath);
}

// The plan of a way for a call.
Plan planOf(const Way &way, const Roots &roots, const f::Call &call) {
  Plan plan = f::planFor(*way.target, call, way.fastest);
  plan.roots = roots.roots;
  return plan;
}

double distanceBy(const Way &way, const Roots &roots, const std::vector<double> &P,
                  const std::vector<double> &Q, Flags flags) {
  const f::Call call = callOf(P, Q, flags, false);
  return f::distanceOf(planOf(way, roots, call));
}

void expectMatchesReference(const Way &way, const Roots &roots, const std::vector<double> &P,
                            const std::vector<double> &Q, const std::string &where) {
  const int nP = static_cast<int>(P.size()), nQ = static_cast<int>(Q.size());
  for (const Flags &flags : kAllFlags) {
    const std::string at = where + " " + way.name + " " + roots.name + " nP " + std::to_string(nP) +
                           " nQ " + std::to_string(nQ) + " max " + std::to_string(flags.maxMode) +
                           " values " + std::to_string(flags.valuesOnly);
    const double dist = distanceBy(way, roots, P, Q, flags);
    ASSERT_TRUE(sameBits(
        reference::distFrechet(P.data(), Q.data(), nP, nQ, flags.maxMode, flags.valuesOnly), dist))
        << at << "\nP " << describe(P) << "\nQ " << describe(Q);

    std::vector<int> path(2 * (P.size() + Q.size()), R_NaInt);
    int length = 0;
    const f::Call call = callOf(P, Q, flags, true);
    const double result = f::pathOf(planOf(way, roots, call), path.data(), &length);
    const reference::Coupling expected =
        reference::pathFrechet(P.data(), Q.data(), nP, nQ, flags.maxMode, flags.valuesOnly);
    ASSERT_TRUE(sameBits(expected.result, result)) << at << " (path)";
    ASSERT_EQ(expected.pathLength, length) << at;
    ASSERT_EQ(expected.path, path) << at;
  }
}

// Every kernel, with every way of taking roots, on one pair.
void expectAllMatchReference(const std::vector<double> &P, const std::vector<double> &Q,
                             const std::string &where) {
  for (const Way &way : runnableWays()) {
    for (const Roots &roots : runnableRoots()) expectMatchesReference(way, roots, P, Q, where);
  }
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
  for (const Way &way : runnableWays()) {
    if (way.fastest != Route::smallValues) continue;
    for (const auto &shape : shapes) {
      const auto P = values.trajectory(shape.nP, 0.0), Q = values.trajectory(shape.nQ, 0.0);
      for (bool inP : {true, false}) {
        const int n = inP ? shape.nP : shape.nQ;
        for (int at : {0, n / 2, n - 1}) {
          for (double special : specials) {
            auto p = P, q = Q;
            (inP ? p : q)[at] = special;
            for (const Flags &flags : kAllFlags) {
              const double dist = distanceBy(way, runnableRoots()[0], p, q, flags);
              ASSERT_TRUE(sameBits(reference::distFrechet(p.data(), q.data(), shape.nP, shape.nQ,
                                                          flags.maxMode, flags.valuesOnly),
                                   dist))
                  << way.name << " nP " << shape.nP << " nQ " << shape.nQ << " "
                  << describe(special) << " at " << at << (inP ? " in P" : " in Q") << " max "
                  << flags.maxMode << " values " << flags.valuesOnly;
            }
          }
        }
      }
    }
  }
}

// Infinities that give no NaN cost (none of one sign in both inputs) keep
// every cost in [+0, +Inf]: the distance takes the bands and small grids on
// them, and must give the line sweep's bits (one shape is as tall as two
// AVX-512 bands). No cost or sum of the bands is NaN, inside the grid or in
// the border they read around it, whatever the order of a minimum's
// operands: none of their operations raises the invalid flag (with a pow a
// cell; the square roots' residual of +Inf does).
TEST(Kernels, DistancesWithInfinitiesOfNoSharedSignGetTheSweepsBits) {
  const struct {
    int nP, nQ;
  } shapes[] = {{3, 5}, {12, 12}, {32, 45}, {45, 32}, {70, 90}, {2, 300}};
  // Values set in P and in Q: +Inf, -Inf or both in one input, or one sign in each.
  const struct {
    double inP[2], inQ[2];
  } placings[] = {{{inf(), 0}, {0, 0}},
                  {{0, 0}, {-inf(), 0}},
                  {{inf(), -inf()}, {0, 0}},
                  {{inf(), 0}, {-inf(), 0}},
                  {{-inf(), -inf()}, {inf(), inf()}}};
  Values values(testSeed() + 29);
  for (const Way &way : runnableWays()) {
    if (way.fastest == Route::lineSweep) continue;
    for (const auto &shape : shapes) {
      const auto P = values.trajectory(shape.nP, 0.0), Q = values.trajectory(shape.nQ, 0.0);
      for (const auto &placing : placings) {
        for (int at : {0, 1}) {  // the first and last values, or two inside
          auto p = P, q = Q;
          const int endsP[] = {0, shape.nP - 1}, endsQ[] = {0, shape.nQ - 1};
          const int insideP[] = {shape.nP / 2, shape.nP / 3},
                    insideQ[] = {shape.nQ / 2, shape.nQ / 3};
          for (int k : {0, 1}) {
            if (placing.inP[k] != 0) p[(at ? insideP : endsP)[k]] = placing.inP[k];
            if (placing.inQ[k] != 0) q[(at ? insideQ : endsQ)[k]] = placing.inQ[k];
          }
          ASSERT_TRUE(way.target->fills.costsAreNumbers(p.data(), shape.nP, q.data(), shape.nQ));
          for (const Roots &roots : runnableRoots()) {
            for (const Flags &flags : kAllFlags) {
              // Planned first: its finiteness test makes NaNs of infinities.
              const Plan plan = planOf(way, roots, callOf(p, q, flags, false));
              std::feclearexcept(FE_INVALID);
              const double dist = f::distanceOf(plan);
              if (way.fastest == Route::bands && roots.roots == f::powRoots) {
                EXPECT_FALSE(std::fetestexcept(FE_INVALID))
                    << way.name << " made a NaN: nP " << shape.nP << " nQ " << shape.nQ << " P "
                    << describe(p) << " Q " << describe(q) << " max " << flags.maxMode << " values "
                    << flags.valuesOnly;
              }
              ASSERT_TRUE(sameBits(reference::distFrechet(p.data(), q.data(), shape.nP, shape.nQ,
                                                          flags.maxMode, flags.valuesOnly),
                                   dist))
                  << way.name << " " << roots.name << " nP " << shape.nP << " nQ " << shape.nQ
                  << " P " << describe(p) << " Q " << describe(q) << " max " << flags.maxMode
                  << " values " << flags.valuesOnly;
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
  if (kEmulatedAvx512) return true;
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
  return kEmulatedAvx512 || (expectAvx2(cells, probeFrom) && cpuHasAvx2AndFma() && !hidden);
#else
  (void)cells, (void)probeFrom;
  return false;
#endif
}

// The same with AVX-512 as well: eight lanes.
bool expectSqrtRootsAvx512(long long cells, long long probeFrom) {
#if defined(QUORVEL_SQRT_ROOTS_AVX512)
  return expectSqrtRoots(cells, probeFrom) && expectAvx512(cells, probeFrom);
#else
  (void)cells, (void)probeFrom;
  return false;
#endif
}

// The sets whose kernels a call of this many cells may take here, widest
// last.
std::vector<std::string> setsRunnableBy(long long cells) {
#if defined(__x86_64__)
  const long long probeFrom = f::kCpuProbeMinCells;
  std::vector<std::string> sets = {"SSE2"};
  if (expectAvx2(cells, probeFrom)) sets.push_back("AVX2");
#if defined(QUORVEL_HAVE_AVX512)
  if (expectAvx512(cells, probeFrom)) sets.push_back("AVX-512");
#endif
  return sets;
#elif defined(__aarch64__)
  (void)cells;
  return {"NEON"};
#else
  (void)cells;
  return {"portable"};
#endif
}

// The widest set the CPU runs for a call of this many cells.
std::string widestSet(long long cells) { return setsRunnableBy(cells).back(); }

// The plan the entry points make for a call.
Plan chosenPlan(const double *P, int nP, const double *Q, int nQ, bool withPath, bool valuesOnly) {
  const f::Call call = f::callOf(P, nP, Q, nQ, false, valuesOnly, withPath);
  return f::planFor(f::targetFor(nP, nQ), call);
}

// A plan as "route target", or "lineSweep".
std::string planName(const Plan &plan) {
  const char *routes[] = {"lineSweep", "bands", "small", "smallValues"};
  std::string text = routes[static_cast<int>(plan.route)];
  if (plan.route != Route::lineSweep) text += std::string(" ") + plan.target->name;
  return text;
}

// Routes at the limits the code names; bands of the widest fills the CPU
// has. Which fills a small grid takes is a matter of speed (make bench): one
// that the CPU runs, no narrower for a taller grid, the widest at the
// tallest.
TEST(Kernels, CallsPlanTheRouteTheirSizeAndInputsAllow) {
  const int small = f::kSmallGridRows, longSide = f::kBandLongSide;
  // Just below and at the size from which a cpuid probe may run.
  const int probeRows = static_cast<int>((f::kCpuProbeMinCells + 1999) / 2000);
  const struct {
    int nP, nQ;
    bool withPath;
    const char *route;  // "small" for the small grids: smallValues for values alone
  } cases[] = {
      {3, 3, false, "small"},
      {1, 1, false, "small"},
      {5, 9, false, "small"},
      {small, small, false, "small"},
      {small, 50000, false, "small"},
      {50000, small - 1, false, "small"},
      {small + 1, small + 1, false, "bands"},
      {2000, 2000, false, "bands"},
      {3, 3, true, "bands"},
      {small, small, true, "bands"},
      {2000, 2000, true, "bands"},
      {small + 1, longSide, false, "bands"},
      {longSide, 2, true, "bands"},
      {probeRows - 1, 2000, false, "bands"},
      {probeRows, 2000, false, "bands"},
      // Longer sides past the limit: the bands' scratch would grow past 64 MiB.
      {small + 1, longSide + 1, false, "lineSweep"},
      {longSide + 1, 2, true, "lineSweep"},
  };
  Values values(testSeed() + 19);
  for (const auto &c : cases) {
    const auto P = values.trajectory(c.nP, 0.0), Q = values.trajectory(c.nQ, 0.0);
    const long long cells = static_cast<long long>(c.nP) * c.nQ;
    const std::string route = c.route;
    for (const bool valuesOnly : {false, true}) {
      const Plan plan = chosenPlan(P.data(), c.nP, Q.data(), c.nQ, c.withPath, valuesOnly);
      const std::string at = std::to_string(c.nP) + " x " + std::to_string(c.nQ) +
                             (c.withPath ? " path" : "") + " values " + std::to_string(valuesOnly);
      if (route != "small") {
        EXPECT_EQ(route == "lineSweep" ? route : route + " " + widestSet(cells), planName(plan))
            << at;
        continue;
      }
      EXPECT_EQ(valuesOnly ? Route::smallValues : Route::small, plan.route) << at;
      const auto runnable = setsRunnableBy(cells);
      EXPECT_NE(runnable.end(), std::find(runnable.begin(), runnable.end(), plan.target->name))
          << at << ": " << planName(plan) << " is not a set of this CPU";
    }
  }
  for (const bool valuesOnly : {false, true}) {
    int lanes = 0;
    for (int nX = 1; nX <= small; ++nX) {
      const auto X = values.trajectory(nX, 0.0), Y = values.trajectory(40, 0.0);
      const Plan plan = chosenPlan(X.data(), nX, Y.data(), 40, false, valuesOnly);
      EXPECT_LE(lanes, plan.target->fills.lanes) << nX << " rows, values " << valuesOnly;
      lanes = plan.target->fills.lanes;
      if (nX == small) {
        EXPECT_EQ(widestSet(nX * 40), plan.target->name) << valuesOnly;
      }
    }
  }
  // NaN and infinities take the line sweep, except on grids the small fills
  // take: they test the values themselves (SmallGridsWithNaNOrInfinityGetTheSweepsBits).
  const std::vector<double> finite = {1, 2, 3}, withNA = {1, R_NaReal, 3}, withNaN = {nan(), 1},
                            withInf = {1, -inf()};
  const int tall = small + 1;
  const std::vector<double> finiteTall(tall, 1.0);
  std::vector<double> tallWithNaN(tall, 1.0);
  tallWithNaN[tall - 1] = nan();
  for (const std::vector<double> *t : {&withNA, &withNaN, &withInf}) {
    const int n = static_cast<int>(t->size());
    EXPECT_EQ(Route::smallValues, chosenPlan(t->data(), n, finite.data(), 3, false, true).route);
    EXPECT_EQ(Route::smallValues, chosenPlan(finite.data(), 3, t->data(), n, false, true).route);
    EXPECT_EQ("lineSweep", planName(chosenPlan(t->data(), n, finite.data(), 3, true, true)));
    EXPECT_EQ("lineSweep", planName(chosenPlan(finite.data(), 3, t->data(), n, true, false)));
  }
  // Infinities: the distance's bands where no sign is in both inputs.
  std::vector<double> tallWithInf(tall, 1.0), tallWithMinusInf(tall, 1.0);
  tallWithInf[0] = inf();
  tallWithMinusInf[20] = -inf();
  const std::string bands = "bands " + widestSet(tall * tall);
  for (const bool valuesOnly : {false, true}) {
    EXPECT_EQ(bands, planName(chosenPlan(tallWithInf.data(), tall, finiteTall.data(), tall, false,
                                         valuesOnly)));
    EXPECT_EQ(bands, planName(chosenPlan(tallWithInf.data(), tall, tallWithMinusInf.data(), tall,
                                         false, valuesOnly)));
    EXPECT_EQ("lineSweep", planName(chosenPlan(tallWithInf.data(), tall, tallWithInf.data(), tall,
                                               false, valuesOnly)));
    EXPECT_EQ("lineSweep", planName(chosenPlan(tallWithInf.data(), tall, finiteTall.data(), tall,
                                               true, valuesOnly)));
  }
  EXPECT_EQ("lineSweep",
            planName(chosenPlan(tallWithNaN.data(), tall, finiteTall.data(), tall, false, true)));
  EXPECT_EQ("lineSweep",
            planName(chosenPlan(finiteTall.data(), tall, tallWithNaN.data(), tall, false, false)));
  // The time-and-value cost's roots.
  const long long limit = f::kCpuProbeMinCells;
  for (const long long cells : {1LL, limit - 1, limit}) {
    const char *expected = !expectSqrtRoots(cells, limit)        ? "powRoots"
                           : expectSqrtRootsAvx512(cells, limit) ? "sqrtRootsAvx512"
                                                                 : "sqrtRoots";
    EXPECT_EQ(expected, rootsName(f::targetFor(1, static_cast<int>(cells)).roots))
        << cells << " cells";
  }
}

#if defined(QUORVEL_HAVE_CPU_PROBE)
// The module's cpuid probe against the compiler's own reading of the CPU.
TEST(Kernels, CpuProbeAgreesWithTheCompilersReading) {
  EXPECT_EQ(compilerCpuFeatures(), quorvel::cpuProbe()) << "bit k: feature k of cpu.h's list";
}
#endif

// The scans a call takes: ones the CPU runs, no narrower for a longer call,
// the widest from the length that may ask the CPU itself on. (Where short
// calls stop taking SSE2 is a matter of speed.)
TEST(Kernels, DistanceCallsPickTheWidestScansTheCpuHas) {
  std::vector<std::string> widening = {"portable"};  // narrowest first
#if defined(__x86_64__)
  widening.push_back("SSE2");
  widening.push_back("AVX2");
#if defined(QUORVEL_HAVE_AVX512)
  widening.push_back("AVX-512");
#endif
#elif defined(__aarch64__)
  widening.push_back("NEON");
#endif
  const auto rank = [&](const char *set) {
    return std::find(widening.begin(), widening.end(), set) - widening.begin();
  };
  const long long limit = d::kCpuProbeMinPairs;
  long previous = 0;
  for (const long long n : {1LL, 2LL, 8LL, 63LL, 64LL, 1000LL, limit - 1, limit}) {
    const char *chosen = d::targetFor(static_cast<int>(n)).name;
    long widest = static_cast<long>(widening.size()) - 1;
#if defined(__x86_64__)
    widest = expectAvx512(n, limit) ? widest : expectAvx2(n, limit) ? 2 : 1;
#endif
    EXPECT_LE(rank(chosen), widest) << n << " pairs: a set this CPU lacks";
    EXPECT_LE(previous, rank(chosen)) << n << " pairs: narrower than for fewer";
    if (n == limit) {
      EXPECT_EQ(widest, rank(chosen)) << n << " pairs";
    }
    previous = static_cast<long>(rank(chosen));
  }
}

// The vector passes of distance, each instruction set on its own: sums and
// missing counts, the maximum and the binary counts.
TEST(Kernels, DistancePassesMatchTheirRules) {
  const std::vector<const Target *> targets = kernelSetsUnderTest();
  Values values(testSeed() + 17);
  for (int round = 0; round < 300; ++round) {
    const int n = values.length(0, round < 200 ? 40 : 1000);
    const auto a = values.trajectory(n, (round % 4) * 0.15), b = values.trajectory(n, 0.1);
    const double maximum = reference::distance(a.data(), b.data(), n, inf());
    const double binary = reference::distance(a.data(), b.data(), n, -2.0);
    for (const Target *target : targets) {
      const d::Scans *scans = &target->scans;
      const std::string at = std::string(target->name) + " round " + std::to_string(round);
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
