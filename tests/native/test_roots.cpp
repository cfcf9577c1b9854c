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
#include "support/targets.h"

namespace {

using namespace testing_support;

#if defined(QUORVEL_SQRT_ROOTS)

// The vector roots this CPU runs: four lanes with AVX2 and FMA, eight with
// AVX-512 too.
struct SqrtRoots {
  const char *name;
  void (*roots)(double *, std::size_t);
  unsigned (*takePow)(const double *);
  int lanes;
};

#if defined(QUORVEL_AVX512_EMULATION)
constexpr bool kEmulatedAvx512 = true;
#else
constexpr bool kEmulatedAvx512 = false;
#endif

// With AVX-512 in plain C++ (QUORVEL_AVX512_EMULATION), whose record needs
// no feature, eight lanes on any CPU, and those alone (the plain build's
// test_roots tests the others).
std::vector<SqrtRoots> runnableSqrtRoots() {
  std::vector<SqrtRoots> variants;
  if (cpuRuns(quorvel::kAvx2Fma) && !kEmulatedAvx512) {
    variants.push_back(
        {"AVX2", quorvel::frechet::sqrtRoots, quorvel::frechet::sqrtRootsTakePow, 4});
  }
#if defined(QUORVEL_SQRT_ROOTS_AVX512)
  if (cpuRuns(quorvel::kAvx512Fma)) {
    variants.push_back({"AVX-512", quorvel::frechet::sqrtRootsAvx512,
                        quorvel::frechet::sqrtRootsAvx512TakePow, 8});
  }
#endif
  return variants;
}

#define SKIP_WITHOUT_SQRT_ROOTS() \
  if (runnableSqrtRoots().empty()) GTEST_SKIP() << "no AVX2 and FMA"

// Roots of a batch against pow itself, by every variant; stops at the first
// difference.
void expectRootsArePow(const std::vector<double> &xs, const char *what) {
  for (const SqrtRoots &v : runnableSqrtRoots()) {
    std::vector<double> roots = xs;
    v.roots(roots.data(), roots.size());
    for (size_t k = 0; k < xs.size(); ++k) {
      ASSERT_TRUE(sameBits(std::pow(xs[k], 0.5), roots[k]))
          << v.name << ", " << what << ": x = " << describe(xs[k]);
    }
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
  SKIP_WITHOUT_SQRT_ROOTS();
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
// errs by less than the margin, two thirds of it at most): roots 1% to 3% inside the margin of
// their exponent take pow, roots as far outside it take sqrt, at exponents across the range and on
// both sides of the midpoint.
TEST(Roots, MarginDecidesBetweenSqrtAndPow) {
  SKIP_WITHOUT_SQRT_ROOTS();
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
      // x in the even lanes; 1 and 2 lie far from any midpoint.
      const double lanes[8] = {x, 1.0, x, 2.0, x, 1.0, x, 2.0};
      for (const SqrtRoots &v : runnableSqrtRoots()) {
        const unsigned expected = in ? 0x55u & ((1u << v.lanes) - 1) : 0u;
        ASSERT_EQ(expected, v.takePow(lanes))
            << v.name << ": " << describe(x) << " lies " << ulps << " ulp from a midpoint, margin "
            << sqrtRootMargin(std::ilogb(x));
      }
      (in ? inside : outside) += 1;
    }
  }
  // Below the bound of tiny costs pow takes every value but zero, from it on
  // the margin decides (the bound is a power of two, far from a midpoint);
  // zero and +Inf go to sqrt.
  const double tiny = fromBits(quorvel::frechet::kSqrtTinyBits);
  const double special[8] = {tiny / 2, 0.0,         inf(),  tiny, std::ldexp(1.0, 1022),
                             1e-300,   subnormal(), DBL_MIN};
  for (const SqrtRoots &v : runnableSqrtRoots()) {
    EXPECT_EQ(0xe1u & ((1u << v.lanes) - 1), v.takePow(special)) << v.name;
  }
}

TEST(Roots, ZeroSubnormalsAndHugeValues) {
  SKIP_WITHOUT_SQRT_ROOTS();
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

// Batches of every length up to a few vectors past a chunk, and the
// values after them left as they were: the last vector of a batch may be
// part of one. Each length holds roots near midpoints, pow's, and far ones.
TEST(Roots, BatchesOfAnyLengthTouchOnlyTheirValues) {
  SKIP_WITHOUT_SQRT_ROOTS();
  std::mt19937_64 rng(testSeed() + 41);
  std::vector<double> xs;
  for (int k = 0; k < 300; ++k) {
    const std::int64_t m = static_cast<std::int64_t>(rng() >> 24);
    xs.push_back(k % 3 == 0 ? std::ldexp(nearMidpoint(k % 2 ? 1 + 8 * m : 1 - 8 * m), k % 40 - 20)
                            : 1.0 + static_cast<double>(rng() >> 11) * 0x1p-53 * 1000.0);
  }
  const double guard = 2.0;
  for (const SqrtRoots &v : runnableSqrtRoots()) {
    for (size_t n : {1, 3, 4, 5, 7, 8, 9, 15, 17, 255, 256, 257, 263, 264, 270}) {
      std::vector<double> roots(xs.begin(), xs.begin() + n);
      roots.resize(n + 8, guard);
      v.roots(roots.data(), n);
      for (size_t k = 0; k < n; ++k) {
        ASSERT_TRUE(sameBits(std::pow(xs[k], 0.5), roots[k]))
            << v.name << ", " << n << " values: x = " << describe(xs[k]);
      }
      for (size_t k = n; k < n + 8; ++k) ASSERT_EQ(guard, roots[k]) << v.name << ", " << n;
    }
  }
}

// Costs as the grid makes them: dt * dt + dv * dv with integer dt and dv
// from measured-looking data, and random positive doubles of every exponent.
TEST(Roots, HundredMillionRandomCosts) {
  SKIP_WITHOUT_SQRT_ROOTS();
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
    for (const SqrtRoots &v : runnableSqrtRoots()) {
      roots = xs;
      v.roots(roots.data(), batch);
      for (size_t k = 0; k < batch; ++k) {
        if (bitsOf(roots[k]) != bitsOf(std::pow(xs[k], 0.5))) {
          FAIL() << v.name << ": x = " << describe(xs[k]) << " gives " << describe(roots[k]);
        }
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
