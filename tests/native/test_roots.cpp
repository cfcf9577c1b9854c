// The square roots of the time-and-value cost: sqrt with an exact residual,
// and pow where the root lies near a midpoint, against the C library's own
// pow(x, 0.5), bit for bit. The hard cases are built on purpose: roots within
// a few thousandths of an ulp of a midpoint, over every exponent the costs
// reach, then zero, subnormals, huge values and 10^8 random costs.
#include "frechet/roots.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/doubles.h"

namespace {

using namespace testing_support;

#if defined(QUORVEL_SQRT_ROOTS)

bool cpuRunsSqrtRoots() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

// Roots of a batch against pow itself; stops at the first difference.
void expectRootsArePow(const std::vector<double> &xs, const char *what) {
  std::vector<double> roots = xs;
  quorvel::frechet::sqrtRoots(roots.data(), roots.size());
  for (size_t k = 0; k < xs.size(); ++k) {
    ASSERT_TRUE(sameBits(std::pow(xs[k], 0.5), roots[k])) << what << ": x = " << describe(xs[k]);
  }
}

// An x in [1, 4) whose root lies r * 2^-106 / (2M) from the midpoint M =
// t * 2^-53 (t odd, 2^53 <= t < 2^54), about r * 2^-55 ulp: x = M^2 -
// r * 2^-106 is a double when t^2 = r (mod 2^55). r = 1 (mod 8) has such a
// square root, lifted one bit at a time.
__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

// ulps: set to the root's exact distance from the midpoint, r / (4t) ulp.
double nearMidpoint(std::int64_t r, double *ulps = nullptr) {
  const u128 mod = u128{1} << 55;
  const u128 target = static_cast<u128>(static_cast<i128>(r) + static_cast<i128>(mod)) % mod;
  std::uint64_t t = 1;
  for (int bits = 3; bits < 55; ++bits) {
    const u128 m = u128{1} << (bits + 1);
    if ((u128{t} * t) % m != target % m) t += std::uint64_t{1} << (bits - 1);
  }
  t &= (std::uint64_t{1} << 54) - 1;
  if (t < (std::uint64_t{1} << 53)) t = (std::uint64_t{1} << 54) - t;
  const i128 n = (static_cast<i128>(u128{t} * t) - r) >> 55;
  if (ulps) *ulps = std::fabs(static_cast<double>(r)) / (4.0 * static_cast<double>(t));
  return std::ldexp(static_cast<double>(n), -51);  // n < 2^53: exact
}

TEST(Roots, RootsNearMidpointsAcrossTheExponentRange) {
  if (!cpuRunsSqrtRoots()) GTEST_SKIP() << "no AVX2 and FMA";
  std::mt19937_64 rng(testSeed() + 23);
  std::vector<double> xs;
  for (int scale = -511; scale <= 511; ++scale) {
    for (int k = 0; k < 40; ++k) {
      // Mostly |r| below 2^47, roots within 1/256 ulp of the midpoint; the
      // rest up to 2^53, roots up to 1/4 ulp off, across the shortcut's
      // margin of 0.02 to 0.06 ulp. Both sides of the midpoint.
      const int bits = std::uniform_int_distribution<int>(1, k < 30 ? 44 : 50)(rng);
      const std::int64_t m = static_cast<std::int64_t>(rng() >> (64 - bits));
      const std::int64_t r = k % 2 ? 1 + 8 * m : 1 - 8 * m;
      xs.push_back(std::ldexp(nearMidpoint(r), 2 * scale));  // the root scaled by 2^scale, exactly
    }
  }
  // The construction itself: r = 1 gives the double below 4, whose root lies
  // about 2^-107 below the midpoint between 2 and its predecessor.
  ASSERT_EQ(std::nextafter(4.0, 0.0), nearMidpoint(1));
  expectRootsArePow(xs, "near a midpoint");
}

// The decision itself, which the results cannot show (this machine's pow
// errs far less than the margin): roots 1% to 3% inside the margin of their
// exponent take pow, roots as far outside it take sqrt, at exponents across
// the range and on both sides of the midpoint.
TEST(Roots, MarginDecidesBetweenSqrtAndPow) {
  if (!cpuRunsSqrtRoots()) GTEST_SKIP() << "no AVX2 and FMA";
  using quorvel::frechet::sqrtRootMargin;
  std::mt19937_64 rng(testSeed() + 37);
  for (int scale : {-449, -300, -40, -1, 0, 1, 12, 100, 300, 511}) {
    // The margin of x in [1, 4) scaled by 2^(2 scale): exponent 2 scale or
    // 2 scale + 1, whose margins differ by far less than 1%.
    const double margin = sqrtRootMargin(2 * scale);
    int inside = 0, outside = 0;
    while (inside < 20 || outside < 20) {
      // r / (4t) ulp with 2^53 <= t < 2^54: r from 4 * 2^53 to 8 * 2^53 times
      // the margin puts the root near it.
      const double r0 =
          std::ldexp(margin, 55) * std::uniform_real_distribution<double>(1.0, 2.0)(rng);
      const std::int64_t m = static_cast<std::int64_t>(r0 / 8);
      const std::int64_t r = rng() % 2 ? 1 + 8 * m : 1 - 8 * m;
      double ulps;
      const double x = std::ldexp(nearMidpoint(r, &ulps), 2 * scale);
      const double share = ulps / sqrtRootMargin(std::ilogb(x));
      const bool in = share > 0.97 && share<0.99, out = share> 1.01 && share < 1.03;
      if (!(in && inside < 20) && !(out && outside < 20)) continue;
      const double lanes[4] = {x, 1.0, x, 2.0};  // 1 and 2 lie far from any midpoint
      const unsigned expected = in ? 5u : 0u;
      ASSERT_EQ(expected, quorvel::frechet::sqrtRootsTakePow(lanes))
          << describe(x) << " lies " << ulps << " ulp from a midpoint, margin "
          << sqrtRootMargin(std::ilogb(x));
      (in ? inside : outside) += 1;
    }
  }
  // Below 2^-900 pow takes every value; zero and +Inf go to sqrt.
  const double special[4] = {std::ldexp(1.0, -901), 0.0, inf(), std::ldexp(1.0, -900)};
  EXPECT_EQ(1u, quorvel::frechet::sqrtRootsTakePow(special));
}

TEST(Roots, ZeroSubnormalsAndHugeValues) {
  if (!cpuRunsSqrtRoots()) GTEST_SKIP() << "no AVX2 and FMA";
  std::vector<double> xs = {0.0,
                            inf(),
                            DBL_MIN,
                            DBL_MAX,
                            std::nextafter(DBL_MAX, 0.0),
                            subnormal(),
                            2 * subnormal(),
                            3 * subnormal(),
                            std::ldexp(1.0, -900),
                            std::nextafter(std::ldexp(1.0, -900), 0.0),
                            1.0,
                            2.0,
                            4.0,
                            std::nextafter(4.0, 0.0),
                            std::nextafter(1.0, 2.0),
                            std::nextafter(1.0, 0.0)};
  std::mt19937_64 rng(testSeed() + 29);
  for (int k = 0; k < 100000; ++k) {
    xs.push_back(fromBits(rng() & 0x000fffffffffffffull));  // subnormal
    xs.push_back(fromBits(rng() % 0x0400000000000000ull));  // below 2^-900 or so
    xs.push_back(fromBits(0x7fe0000000000000ull | (rng() & 0x000fffffffffffffull)));  // huge
    xs.push_back(fromBits(std::uint64_t(0x7fe - (k % 4)) << 52 | (rng() >> 12)));
  }
  expectRootsArePow(xs, "special");
}

// Costs as the grid makes them: dt * dt + dv * dv with integer dt and dv
// from measured-looking data, and random positive doubles of every exponent.
TEST(Roots, HundredMillionRandomCosts) {
  if (!cpuRunsSqrtRoots()) GTEST_SKIP() << "no AVX2 and FMA";
  std::mt19937_64 rng(testSeed() + 31);
  std::uniform_int_distribution<int> dt(-2000, 2000);
  std::normal_distribution<double> dv(0.0, 30.0);
  std::uniform_int_distribution<std::uint64_t> anyFinite(0, 0x7fefffffffffffffull);
  const size_t batch = 1 << 16;
  std::vector<double> xs(batch), roots(batch);
  for (int round = 0; round < 100000000 / static_cast<int>(batch) + 1; ++round) {
    for (size_t k = 0; k < batch; ++k) {
      if (k % 4 == 3) {
        xs[k] = fromBits(anyFinite(rng));
      } else {
        const double t = dt(rng), v = dv(rng);
        xs[k] = t * t + v * v;
      }
    }
    roots = xs;
    quorvel::frechet::sqrtRoots(roots.data(), batch);
    for (size_t k = 0; k < batch; ++k) {
      if (bitsOf(roots[k]) != bitsOf(std::pow(xs[k], 0.5))) {
        FAIL() << "x = " << describe(xs[k]) << " gives " << describe(roots[k]);
      }
    }
  }
}

#endif

// Whatever the CPU, the plain way is pow itself.
TEST(Roots, PowEachIsPow) {
  std::vector<double> xs = {0.0, 2.0, 9.0, 1e300, subnormal(), inf()};
  std::vector<double> roots = xs;
  quorvel::frechet::powRoots(roots.data(), roots.size());
  for (size_t k = 0; k < xs.size(); ++k) EXPECT_TRUE(sameBits(std::pow(xs[k], 0.5), roots[k]));
}

}  // namespace
