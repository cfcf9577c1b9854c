// The three entry points called through the addresses the host resolved by
// name (dlsym, GetProcAddress): one call of each, with known results.
#ifndef QUORVEL_TESTS_RESOLVED_CALLS_H
#define QUORVEL_TESTS_RESOLVED_CALLS_H

#include "quorvel.h"

#include <gtest/gtest.h>

#include <cmath>

#include <R_ext/Arith.h>

#include "support/doubles.h"

namespace testing_support {

struct EntryPoints {
  decltype(&::distance) distance;
  decltype(&::distFrechet) distFrechet;
  decltype(&::pathFrechet) pathFrechet;
};

inline void expectResolvedCallsWork(const EntryPoints &e) {
  ASSERT_TRUE(e.distance && e.distFrechet && e.pathFrechet);
  const double a[] = {0, 0, R_NaReal}, b[] = {3, 4, 1}, two = 2.0;
  const int three = 3, on = 1;
  double r1 = 0, r2 = 0;
  e.distance(a, b, &three, &two, &r1);
  EXPECT_TRUE(sameBits(std::pow(37.5, 0.5), r1));  // (9 + 16) * 3 / 2
  e.distance(a + 2, b, &on, &two, &r1);
  EXPECT_TRUE(sameBits(R_NaReal, r1));  // R's NA, as the host holds it
  e.distFrechet(a, b, &three, &three, &on, &on, &r1);
  EXPECT_TRUE(R_IsNA(r1));
  int slots[12], length = 0;
  e.pathFrechet(b, b, &three, &three, &on, &on, &r2, slots, &length);
  EXPECT_TRUE(sameBits(0.0, r2));
  EXPECT_EQ(3, length);
}

}  // namespace testing_support

#endif
