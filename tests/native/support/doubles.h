// Test helpers: comparison as bit patterns (NA and other NaNs differ),
// special values, and seeded random trajectories.
#ifndef QUORVEL_TESTS_DOUBLES_H
#define QUORVEL_TESTS_DOUBLES_H

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <R_ext/Arith.h>

#include "support/bits.h"

namespace testing_support {

inline std::string describe(double x) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.17g [0x%016" PRIx64 "%s]", x, bitsOf(x),
                R_IsNA(x) ? ", NA" : "");
  return buf;
}

inline std::string describe(const std::vector<double> &t) {
  std::string out = "(";
  for (size_t k = 0; k < t.size() && k < 40; ++k) out += (k ? ", " : "") + describe(t[k]);
  return out + (t.size() > 40 ? ", ...)" : ")");
}

inline ::testing::AssertionResult sameBits(double expected, double actual) {
  if (bitsOf(expected) == bitsOf(actual)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "expected " << describe(expected) << ", got " << describe(actual);
}

inline double inf() { return std::numeric_limits<double>::infinity(); }
inline double nan() { return std::numeric_limits<double>::quiet_NaN(); }
// A NaN with another payload than R's NA or the default NaN.
inline double nanWithPayload(std::uint64_t payload) {
  return fromBits(0x7ff8000000000000ull | (payload & 0x0007ffffffffffffull));
}
inline double subnormal() { return std::numeric_limits<double>::denorm_min(); }

// Draws values with many ties (small integers), special values at random
// positions, and the odd huge or subnormal value.
class Values {
 public:
  explicit Values(std::uint64_t seed) : rng_(seed) {}

  // specialShare: chance of NA, NaN, +-Inf; set 0 for finite trajectories.
  double next(double specialShare) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double r = u(rng_);
    if (r < specialShare) {
      switch (std::uniform_int_distribution<int>(0, 4)(rng_)) {
        case 0:
          return R_NaReal;
        case 1:
          return nan();
        case 2:
          return nanWithPayload(12345);
        case 3:
          return inf();
        default:
          return -inf();
      }
    }
    switch (std::uniform_int_distribution<int>(0, 9)(rng_)) {
      case 0:
        return 0.0;
      case 1:
        return -0.0;
      case 2:
        return std::uniform_int_distribution<int>(-1, 1)(rng_) * 1e308;
      case 3:
        return subnormal() * std::uniform_int_distribution<int>(-3, 3)(rng_);
      case 4:
      case 5:
        return std::normal_distribution<double>(0.0, 10.0)(rng_);
      default:
        return std::uniform_int_distribution<int>(-3, 3)(rng_);
    }
  }

  std::vector<double> trajectory(int n, double specialShare) {
    std::vector<double> t(n);
    for (double &x : t) x = next(specialShare);
    return t;
  }

  int length(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  std::mt19937_64 rng_;
};

// The seed of a random test: fixed unless QUORVEL_SEED is set; printed so a
// failure can be replayed.
inline std::uint64_t testSeed() {
  const char *env = std::getenv("QUORVEL_SEED");
  const std::uint64_t seed = env ? std::strtoull(env, nullptr, 10) : 20261222u;
  std::printf("random seed %" PRIu64 " (set QUORVEL_SEED to replay)\n", seed);
  return seed;
}

}  // namespace testing_support

#endif
