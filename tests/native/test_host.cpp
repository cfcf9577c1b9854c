// The module's inline copies of R_finite, Rf_fmin2, Rf_fmax2 and R_IsNA
// against the host's own functions, bit for bit, on every pair of a table
// of awkward values.
#include "host.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include <R_ext/Arith.h>
#include <Rmath.h>

#include "support/doubles.h"

namespace {

using namespace testing_support;

std::vector<double> awkwardValues() {
  return {0.0,
          -0.0,
          1.0,
          -1.0,
          1.0,
          inf(),
          -inf(),
          R_NaReal,
          nan(),
          -nan(),
          nanWithPayload(1),
          nanWithPayload(0x5555),
          subnormal(),
          -subnormal(),
          DBL_MIN,
          DBL_MAX,
          -DBL_MAX,
          0.1 + 0.2};
}

TEST(HostServices, HostVariablesHoldRsValues) {
  EXPECT_TRUE(R_IsNA(quorvel::hostNaReal()));
  EXPECT_EQ(quorvel::hostNaInt(), INT32_MIN);
  EXPECT_EQ(quorvel::hostPosInf(), inf());
}

TEST(HostServices, FiniteMatchesTheHost) {
  for (double x : awkwardValues()) {
    EXPECT_EQ(quorvel::hostFinite(x), R_finite(x) != 0) << describe(x);
  }
}

TEST(HostServices, MinAndMaxMatchTheHostBitForBit) {
  const std::vector<double> values = awkwardValues();
  for (double x : values) {
    for (double y : values) {
      EXPECT_TRUE(sameBits(Rf_fmin2(x, y), quorvel::hostMin2(x, y)))
          << "fmin2(" << describe(x) << ", " << describe(y) << ")";
      EXPECT_TRUE(sameBits(Rf_fmax2(x, y), quorvel::hostMax2(x, y)))
          << "fmax2(" << describe(x) << ", " << describe(y) << ")";
    }
  }
}

}  // namespace
