// distFrechet and pathFrechet: worked cases with their paths, then both
// entry points against the literal reference (full matrices, host calls) on
// random trajectories, bit for bit, and the same calls from eight threads.
#include "quorvel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "reference/reference.h"
#include "support/doubles.h"
#include "support/frechet_calls.h"

namespace {

using namespace testing_support;

TEST(DistFrechet, WorkedCases) {
  const double s5 = std::pow(5.0, 0.5);
  const struct {
    std::string guards;
    std::vector<double> P, Q;
    double maxValues, maxTimeValue, sumValues, sumTimeValue;
  } cases[] = {
      {"single_points", {2}, {5}, 3, 3, 3, 3},
      {"time_counts_in_the_cost", {0, 0}, {0}, 0, 1, 0, 1},
      {"warping_finds_the_cheap_coupling", {0, 2, 4, 6}, {0, 6}, 2, s5, 4, ((0.0 + s5) + s5) + 2.0},
      {"single_column_max_and_row_order_sum",
       {1, 4, 2, 8},
       {0},
       8,
       std::pow(9.0 + 64.0, 0.5),
       ((1.0 + 4.0) + 2.0) + 8.0,
       ((1.0 + std::pow(17.0, 0.5)) + std::pow(8.0, 0.5)) + std::pow(73.0, 0.5)},
      {"single_row",
       {0},
       {1, 4, 2},
       4,
       std::pow(17.0, 0.5),
       7.0,
       (1.0 + std::pow(17.0, 0.5)) + std::pow(8.0, 0.5)},
      {"identical_trajectories", {1, -2, 3.5, 3.5}, {1, -2, 3.5, 3.5}, 0, 0, 0, 0},
      {"infinity_in_one_trajectory", {0, inf(), 1}, {0, 2}, inf(), inf(), inf(), inf()},
  };
  for (const auto &c : cases) {
    const double expected[] = {c.maxValues, c.maxTimeValue, c.sumValues, c.sumTimeValue};
    for (int k = 0; k < 4; ++k) {
      EXPECT_TRUE(sameBits(expected[k], callDistFrechet(c.P, c.Q, kAllFlags[k])))
          << c.guards << " flags " << k;
      EXPECT_TRUE(sameBits(expected[k], callPathFrechet(c.P, c.Q, kAllFlags[k]).result))
          << c.guards << " (path) flags " << k;
      EXPECT_EQ(expected[k], callDistFrechet(c.Q, c.P, kAllFlags[k]))
          << c.guards << " (exchanged) flags " << k;
    }
  }
}

// NaN results are the bits the arithmetic made, R's NA (quieted, still NA to
// R) where it is the NaN that travels. With two NaNs, a sum keeps the
// accumulated one's, as a + c as written gives on x86-64 and as R gives for
// NaN + NA; in max mode Rf_fmax2 of the host decides, so only the bits of the
// reference are asserted there.
TEST(Frechet, NaNResultsKeepTheBitsTheArithmeticMade) {
  const double NA = R_NaReal;
  const struct {
    std::string guards;
    std::vector<double> P, Q;
    bool sumIsNA;
  } cases[] = {
      {"na_in_P_travels_to_the_result", {0, 1, NA, 3}, {0, 1, 2}, true},
      {"na_in_Q_travels_to_the_result", {0, 1}, {5, 1, 2, NA}, true},
      {"sum_keeps_accumulated_na_over_cost_nan", {NA, inf()}, {inf()}, true},
      {"inf_minus_inf_nan_not_rewritten_to_na", {inf(), NA}, {inf()}, false},
      {"other_nan_passed_in", {0, nan(), NA}, {1, 2}, false},
      {"minus_inf_in_both_inputs_is_nan_not_inf", {-inf()}, {-inf(), 2}, false},
  };
  for (const auto &c : cases) {
    const int nP = static_cast<int>(c.P.size()), nQ = static_cast<int>(c.Q.size());
    for (const Flags &f : kAllFlags) {
      const std::string at = c.guards + " max " + std::to_string(f.maxMode) + " values " +
                             std::to_string(f.valuesOnly);
      const double dist = callDistFrechet(c.P, c.Q, f);
      EXPECT_TRUE(sameBits(
          reference::distFrechet(c.P.data(), c.Q.data(), nP, nQ, f.maxMode, f.valuesOnly), dist))
          << at;
      EXPECT_TRUE(sameBits(
          reference::pathFrechet(c.P.data(), c.Q.data(), nP, nQ, f.maxMode, f.valuesOnly).result,
          callPathFrechet(c.P, c.Q, f).result))
          << at << " (path)";
      if (!f.maxMode) {
        EXPECT_TRUE(std::isnan(dist)) << at;
        EXPECT_EQ(c.sumIsNA, R_IsNA(dist) != 0) << at;
      }
    }
  }
}

// Distances whose non-finite values are one NaN (the same bits once quiet,
// sign included) are that NaN's cost, found without the sweep; other mixes
// (two NaNs, a NaN and its negation, a NaN with an infinity) take the
// sweep. Either way the reference's bits.
TEST(DistFrechet, OneKindOfNaNGivesTheSweepsBits) {
  const double NA = R_NaReal, quietNA = fromBits(bitsOf(R_NaReal) | (1ull << 51));
  const struct {
    const char *what;
    std::vector<double> inP, inQ;  // placed at the start, the middle and the end in turn
  } mixes[] = {
      {"NA in P", {NA}, {}},
      {"NA in Q, twice", {}, {NA, NA}},
      {"NA and its quiet twin", {NA}, {quietNA}},
      {"-NA alone", {-NA}, {}},
      {"NA and -NA", {NA}, {-NA}},
      {"NA and NaN", {NA}, {nan()}},
      {"a payload twice", {nanWithPayload(12345)}, {nanWithPayload(12345)}},
      {"NA and Inf", {NA, inf()}, {}},
      {"NA and -Inf across", {NA}, {-inf()}},
  };
  const struct { int nP, nQ; } shapes[] = {{1, 1}, {3, 5}, {12, 12}, {40, 33}, {2, 300}};
  Values values(testSeed() + 5);
  for (const auto &mix : mixes) {
    for (const auto &shape : shapes) {
      for (int place = 0; place < 3; ++place) {
        std::vector<double> P = values.trajectory(shape.nP, 0.0),
                            Q = values.trajectory(shape.nQ, 0.0);
        const auto put = [place](std::vector<double> &t, const std::vector<double> &specials) {
          const int n = static_cast<int>(t.size());
          for (size_t k = 0; k < specials.size(); ++k) {
            const int at = place == 0 ? 0 : place == 1 ? n / 2 : n - 1;
            t[(at + static_cast<int>(k)) % n] = specials[k];
          }
        };
        put(P, mix.inP);
        put(Q, mix.inQ);
        for (const Flags &f : kAllFlags) {
          ASSERT_TRUE(sameBits(reference::distFrechet(P.data(), Q.data(), shape.nP, shape.nQ,
                                                      f.maxMode, f.valuesOnly),
                               callDistFrechet(P, Q, f)))
              << mix.what << " nP " << shape.nP << " nQ " << shape.nQ << " place " << place
              << " max " << f.maxMode << " values " << f.valuesOnly;
        }
      }
    }
  }
}

struct PathCase {
  std::string guards;
  std::vector<double> P, Q;
  std::vector<Flags> flags;
  double result;
  std::vector<int> pairs;  // i0, j0, i1, j1, ... from the last pair to (0, 0)
};

std::vector<Flags> bothModes(bool valuesOnly) { return {{true, valuesOnly}, {false, valuesOnly}}; }

TEST(PathFrechet, WorkedCases) {
  const std::vector<Flags> all(std::begin(kAllFlags), std::end(kAllFlags));
  const PathCase cases[] = {
      {"one_cell_one_pair", {2}, {5}, all, 3, {0, 0}},
      {"single_row_runs_left", {1}, {1, 2, 3}, {{true, true}}, 2, {0, 2, 0, 1, 0, 0}},
      {"single_column_runs_up", {1, 2, 3}, {1}, {{false, true}}, 3, {2, 0, 1, 0, 0, 0}},
      {"three_way_tie_goes_diagonal", {0, 0}, {0, 0}, bothModes(true), 0, {1, 1, 0, 0}},
      {"up_beats_left_on_a_tie",
       {1, 0, 1},
       {0, 1, 0},
       {{false, true}},
       2,
       {2, 2, 1, 2, 0, 1, 0, 0}},
      {"all_equal_costs_walk_the_diagonal",
       {1, 0, 1},
       {0, 1, 0},
       {{true, true}},
       1,
       {2, 2, 1, 1, 0, 0}},
      // At (1, 3) the squared costs of left, up and diagonal differ in the
      // last bits and pow makes all three equal: directions taken on squared
      // costs go left, on the costs themselves the tie goes to the diagonal.
      {"time_value_max_directions_compare_pow_costs",
       {0, 10000},
       {0, 10000.000000000002, 0, 0},
       {{true, false}},
       std::pow(100000004.0, 0.5),
       {1, 3, 0, 2, 0, 1, 0, 0}},
      {"nan_cost_passed_over_by_comparisons",
       {0, inf(), 0},
       {0, inf(), 0},
       all,
       inf(),
       {2, 2, 2, 1, 2, 0, 1, 0, 0, 0}},
      {"nan_row_carried_left_then_up",
       {0, 1, nan(), 3},
       {0, 1, 2, 3, 4},
       all,
       nan(),
       {3, 4, 3, 3, 3, 2, 3, 1, 3, 0, 2, 0, 1, 0, 0, 0}},
  };
  for (const PathCase &c : cases) {
    for (const Flags &f : c.flags) {
      const PathCall got = callPathFrechet(c.P, c.Q, f);
      const int pairs = static_cast<int>(c.pairs.size() / 2);
      std::vector<int> expectedPath(2 * (c.P.size() + c.Q.size()), R_NaInt);
      std::copy(c.pairs.begin(), c.pairs.end(), expectedPath.begin());
      const int nP = static_cast<int>(c.P.size()), nQ = static_cast<int>(c.Q.size());
      const double expectedResult =
          std::isnan(c.result)
              ? reference::pathFrechet(c.P.data(), c.Q.data(), nP, nQ, f.maxMode, f.valuesOnly)
                    .result
              : c.result;
      EXPECT_TRUE(std::isnan(got.result) == std::isnan(c.result) &&
                  sameBits(expectedResult, got.result))
          << c.guards << " max " << f.maxMode << " values " << f.valuesOnly;
      EXPECT_EQ(pairs, got.pathLength) << c.guards;
      EXPECT_EQ(expectedPath, got.path) << c.guards;
      EXPECT_TRUE(got.guardsIntact) << c.guards;
    }
  }
  // distFrechet's minimum propagates the NaN that pathFrechet passes over.
  for (const Flags &f : kAllFlags) {
    EXPECT_TRUE(std::isnan(callDistFrechet({0, inf(), 0}, {0, inf(), 0}, f)));
  }
}

TEST(PathFrechet, NaNInQTurnsEveryCellRightOfItLeftwards) {
  const std::vector<double> P = {0, 1, 2, 3}, Q = {0, 1, nan(), 3, 4};
  for (const Flags &f : kAllFlags) {
    const PathCall got = callPathFrechet(P, Q, f);
    EXPECT_TRUE(std::isnan(got.result));
    EXPECT_TRUE(
        sameBits(reference::pathFrechet(P.data(), Q.data(), 4, 5, f.maxMode, f.valuesOnly).result,
                 got.result));
    // From (3, 4) left to (3, 1), then on by the codes.
    for (int k = 0; k <= 3; ++k) {
      EXPECT_EQ(3, got.path[2 * k]);
      EXPECT_EQ(4 - k, got.path[2 * k + 1]);
    }
  }
}

// Random trajectories: lengths 1 to a few hundred, many ties, NA, NaN, +-Inf
// and signed zeros; results and whole paths compared as bit patterns.
TEST(Frechet, MatchesReferenceBitForBit) {
  Values values(testSeed());
  for (int round = 0; round < 600; ++round) {
    const int hi = round < 400 ? 12 : (round < 580 ? 70 : 300);
    const std::vector<double> P = values.trajectory(values.length(1, hi), (round % 3) * 0.02);
    const std::vector<double> Q = values.trajectory(values.length(1, hi), (round % 5) * 0.01);
    const std::vector<double> pCopy = P, qCopy = Q;
    const int nP = static_cast<int>(P.size()), nQ = static_cast<int>(Q.size());
    for (const Flags &f : kAllFlags) {
      const std::string where = "round " + std::to_string(round) + " nP " + std::to_string(nP) +
                                " nQ " + std::to_string(nQ) + " max " + std::to_string(f.maxMode) +
                                " values " + std::to_string(f.valuesOnly);
      bool guardsIntact = false;
      const double dist = callDistFrechet(P, Q, f, &guardsIntact);
      const double expectedDist =
          reference::distFrechet(P.data(), Q.data(), nP, nQ, f.maxMode, f.valuesOnly);
      ASSERT_TRUE(sameBits(expectedDist, dist))
          << where << "\nP " << describe(P) << "\nQ " << describe(Q);
      ASSERT_TRUE(guardsIntact) << where;

      const PathCall got = callPathFrechet(P, Q, f);
      const reference::Coupling expected =
          reference::pathFrechet(P.data(), Q.data(), nP, nQ, f.maxMode, f.valuesOnly);
      ASSERT_TRUE(sameBits(expected.result, got.result)) << where;
      ASSERT_EQ(expected.pathLength, got.pathLength) << where;
      ASSERT_EQ(expected.path, got.path) << where;
      ASSERT_TRUE(got.guardsIntact) << where;
    }
    ASSERT_EQ(0, std::memcmp(P.data(), pCopy.data(), P.size() * sizeof(double)));
    ASSERT_EQ(0, std::memcmp(Q.data(), qCopy.data(), Q.size() * sizeof(double)));
  }
}

// With another pow in front of the math library's, one that rounds otherwise
// (ctest's test_frechet_interposed_pow preloads support/interposed_pow.cpp),
// the time-and-value costs are that pow's, cell by cell, on every route: the
// square roots, which give the math library's bits alone, must not run.
// (Frechet.MatchesReferenceBitForBit runs beside it.)
TEST(Frechet, AnotherPowInFrontOfTheMathLibrarysIsCalledEveryCell) {
  if (!std::getenv("QUORVEL_INTERPOSED_POW")) GTEST_SKIP() << "no other pow preloaded";
  volatile double one = 1.0;
  ASSERT_NE(1.0, std::pow(one, 0.5)) << "the preloaded pow is not the one called";
  Values values(testSeed() + 9);
  std::vector<std::pair<std::vector<double>, std::vector<double>>> cases = {{{0, 0}, {0}}};
  for (const int n : {3, 12, 20, 32, 40, 300}) {
    cases.push_back({values.trajectory(n, 0.0), values.trajectory(n + 7, 0.0)});
  }
  for (const auto &[P, Q] : cases) {
    const int nP = static_cast<int>(P.size()), nQ = static_cast<int>(Q.size());
    for (const Flags &f : kAllFlags) {
      const std::string at = "nP " + std::to_string(nP) + " nQ " + std::to_string(nQ) + " max " +
                             std::to_string(f.maxMode) + " values " + std::to_string(f.valuesOnly);
      EXPECT_TRUE(
          sameBits(reference::distFrechet(P.data(), Q.data(), nP, nQ, f.maxMode, f.valuesOnly),
                   callDistFrechet(P, Q, f)))
          << at;
      EXPECT_TRUE(sameBits(
          reference::pathFrechet(P.data(), Q.data(), nP, nQ, f.maxMode, f.valuesOnly).result,
          callPathFrechet(P, Q, f).result))
          << at << " (path)";
    }
  }
}

// Calls on distinct arguments from eight threads at once give what one
// thread gets.
TEST(Frechet, EightThreadsAgreeWithOne) {
  Values values(testSeed() + 1);
  struct Job {
    std::vector<double> P, Q;
    Flags flags;
    double dist;
    PathCall path;
  };
  std::vector<Job> jobs;
  for (int k = 0; k < 64; ++k) {
    jobs.push_back({values.trajectory(values.length(50, 400), 0.01),
                    values.trajectory(values.length(50, 400), 0.01),
                    kAllFlags[k % 4],
                    0,
                    {}});
  }
  for (Job &j : jobs) {
    j.dist = callDistFrechet(j.P, j.Q, j.flags);
    j.path = callPathFrechet(j.P, j.Q, j.flags);
  }
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int rep = 0; rep < 4; ++rep) {
        for (size_t k = t; k < jobs.size() + t; ++k) {
          const Job &j = jobs[k % jobs.size()];
          const PathCall p = callPathFrechet(j.P, j.Q, j.flags);
          mismatches[t] += bitsOf(callDistFrechet(j.P, j.Q, j.flags)) != bitsOf(j.dist);
          mismatches[t] += bitsOf(p.result) != bitsOf(j.path.result) ||
                           p.pathLength != j.path.pathLength || p.path != j.path.path;
        }
      }
    });
  }
  for (std::thread &t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(0, mismatches[t]) << "thread " << t;
}

}  // namespace
