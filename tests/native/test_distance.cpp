// distance: the worked cases of each method, the selector's exact matching,
// the no-data results, and a bit-for-bit comparison with the literal
// reference on random trajectories full of NA, NaN, infinities and zeros.
#include "quorvel.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "reference/reference.h"
#include "support/doubles.h"

namespace {

using namespace testing_support;

double callDistance(const std::vector<double> &a, const std::vector<double> &b, double p,
                    int n = -2) {
  if (n == -2) n = static_cast<int>(a.size());
  double result = 12345.0;
  distance(a.data(), b.data(), &n, &p, &result);
  return result;
}

const double kEuclidean = 2.0, kManhattan = 1.0, kCanberra = -1.0, kBinary = -2.0;

struct Case {
  std::string guards;
  double selector;
  std::vector<double> a, b;
  double expected;
};

// Built at run time: R_NaReal holds R's value only once R has started.
std::vector<Case> workedCases() {
  const double NA = R_NaReal, kMaximum = inf();
  return {
      {"euclidean_3_4_5", kEuclidean, {0, 0}, {3, 4}, 5.0},
      {"euclidean_scales_sum_by_n_over_used", kEuclidean, {NA, NA, NA, 5}, {1, 2, 3, 3}, 4.0},
      {"euclidean_all_missing_is_NA", kEuclidean, {NA, inf()}, {1, 2}, NA},
      {"manhattan_scales_missing", kManhattan, {1, NA, 3}, {2, 5, 1}, 4.5},
      {"manhattan_infinity_is_missing", kManhattan, {1, inf(), 3}, {2, 5, 1}, 4.5},
      {"canberra_pair_of_zeros_is_term_one", kCanberra, {0, 1, NA}, {0, 3, 7}, 2.25},
      {"canberra_negative_zero_pair_is_term_one", kCanberra, {-0.0}, {0.0}, 1.0},
      {"canberra_nan_term_dropped_uncounted", kCanberra, {inf(), 1}, {0, 3}, 0.5},
      {"canberra_na_value_counted_missing", kCanberra, {NA, 1}, {0, 3}, 1.0},
      {"canberra_overflowing_difference_dropped", kCanberra, {1e308, 1}, {-1e308, 3}, 0.5},
      {"maximum_skips_nan", kMaximum, {1, nan(), 10}, {4, 0, 8}, 3.0},
      {"maximum_skips_same_infinities", kMaximum, {inf(), 1}, {inf(), 4}, 3.0},
      {"maximum_infinity_takes_part", kMaximum, {inf(), 1}, {0, 4}, inf()},
      {"maximum_all_nan_is_NA", kMaximum, {NA, nan()}, {1, 2}, NA},
      {"maximum_is_not_scaled", kMaximum, {NA, 1, 5}, {0, 4, 4}, 3.0},
      {"binary_share_of_single_zeros", kBinary, {0, 1, 2, 0}, {0, 0, 3, 5}, 2.0 / 3.0},
      {"binary_signed_zero_pair_is_skipped", kBinary, {0, -0.0}, {0, 0}, NA},
      {"binary_infinity_is_skipped", kBinary, {inf(), 1, NA}, {0, 0, 0}, 1.0},
      {"minkowski_half_order", 0.5, {0, 0}, {4, 9}, 25.0},
      {"minkowski_order_three", 3.0, {0, 1}, {2, 1}, std::pow(8.0, 1.0 / 3.0)},
  };
}

TEST(Distance, WorkedCases) {
  for (const Case &c : workedCases()) {
    EXPECT_TRUE(sameBits(c.expected, callDistance(c.a, c.b, c.selector))) << c.guards;
    EXPECT_TRUE(sameBits(c.expected, callDistance(c.b, c.a, c.selector)))
        << c.guards << " (swapped)";
  }
}

TEST(Distance, SelectorMatchesExactlyElseMinkowski) {
  const std::vector<double> a = {0, 1, 5}, b = {3, 2, 1};
  auto minkowski = [&](double p) {
    double s = 0.0;
    for (size_t k = 0; k < a.size(); ++k) s += std::pow(std::fabs(a[k] - b[k]), p);
    return std::pow(s, 1.0 / p);
  };
  const std::vector<double> orders = {std::nextafter(2.0, 3.0),
                                      std::nextafter(2.0, 1.0),
                                      std::nextafter(1.0, 0.0),
                                      0.0,
                                      -inf(),
                                      3.0,
                                      -1.5,
                                      nan(),
                                      R_NaReal};
  for (double p : orders) {
    EXPECT_TRUE(sameBits(minkowski(p), callDistance(a, b, p))) << "order " << describe(p);
  }
  // The neighbour of 2.0 is not taken for Euclidean: over many pairs the
  // order shows in the last bits.
  const std::vector<double> zeros(1000, 0.0), threes(1000, 3.0);
  EXPECT_NE(callDistance(zeros, threes, 2.0), callDistance(zeros, threes, orders[0]));
}

// No pair to visit is R's NA for every method; a negative length is a failure
// of the caller, never a distance of 0 between two trajectories.
TEST(Distance, NoPairsToVisitGivesNAForEveryMethod) {
  const std::vector<double> one = {7.0};
  const struct {
    const char *guards;
    int n;
  } lengths[] = {
      {"empty_is_NA", 0},
      {"negative_length_is_NA_not_zero", -1},
      {"most_negative_length_is_NA", INT_MIN},
  };
  for (const auto &c : lengths) {
    for (double p : {2.0, 1.0, inf(), -1.0, -2.0, 0.5, -3.0, nan()}) {
      EXPECT_TRUE(sameBits(R_NaReal, callDistance(one, one, p, c.n))) << c.guards << ", p = " << p;
    }
  }
}

TEST(Distance, ResultIsExactlyRsNA) {
  const std::vector<double> a = {R_NaReal}, b = {1.0};
  const double r = callDistance(a, b, kEuclidean);
  EXPECT_TRUE(R_IsNA(r));
  EXPECT_TRUE(sameBits(R_NaReal, r));
}

// Every selector on random trajectories, compared with the reference as bit
// patterns. Only the result slot may change: inputs are compared with copies
// and the slot sits between guard cells.
TEST(Distance, MatchesReferenceBitForBit) {
  Values values(testSeed());
  const std::vector<double> selectors = {
      2.0, 1.0,    inf(), -1.0,     -2.0, 0.5, 3.0, 1.5, std::nextafter(2.0, 3.0),
      0.0, -inf(), nan(), R_NaReal, -0.5};
  const double guard = nanWithPayload(0xbad);
  for (int round = 0; round < 400; ++round) {
    const int n = values.length(0, round < 200 ? 17 : 300);
    const double share = (round % 4) * 0.1;
    const std::vector<double> a = values.trajectory(n, share), b = values.trajectory(n, share);
    const std::vector<double> aCopy = a, bCopy = b;
    for (double p : selectors) {
      const int nIn = n;
      const double pIn = p;
      double slots[3] = {guard, -1.0, guard};
      distance(a.data(), b.data(), &nIn, &pIn, &slots[1]);
      const double expected = reference::distance(a.data(), b.data(), n, p);
      ASSERT_TRUE(sameBits(expected, slots[1]))
          << "round " << round << " n " << n << " selector " << describe(p);
      ASSERT_TRUE(sameBits(guard, slots[0]) && sameBits(guard, slots[2]));
      ASSERT_EQ(nIn, n);
      ASSERT_TRUE(sameBits(pIn, p));
    }
    if (n > 0) {
      ASSERT_EQ(0, std::memcmp(a.data(), aCopy.data(), n * sizeof(double)));
      ASSERT_EQ(0, std::memcmp(b.data(), bCopy.data(), n * sizeof(double)));
    }
  }
}

}  // namespace
