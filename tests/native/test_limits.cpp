// Calls at and past the limits: lengths below 1, grids past 2147483647
// cells, path arrays past the int range, and scratch that cannot be had.
// None may crash, read past the arrays, or answer anything but NA.
#include "quorvel.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/doubles.h"
#include "support/frechet_calls.h"

namespace {

using namespace testing_support;

TEST(Limits, UnservableCallsAnswerNAAtOnce) {
  const struct {
    const char *guards;
    int nP, nQ;
    bool gridFits;  // then only the path array is past its limit
  } cases[] = {
      {"empty_P", 0, 5, false},
      {"empty_Q", 5, 0, false},
      {"negative_P", -1, 3, false},
      {"both_empty", 0, 0, false},
      {"both_negative", -5, -5, false},
      {"cells_past_int_max", 46341, 46341, false},
      {"cells_product_overflows_int", INT_MAX, INT_MAX, false},
      {"path_slots_past_int_max", 1, INT_MAX - 1, true},
  };
  const double one[1] = {1.0};
  for (const auto &c : cases) {
    const int flag = 1;
    double results[3] = {guardDouble(), 42.0, guardDouble()};
    if (!c.gridFits) {
      distFrechet(one, one, &c.nP, &c.nQ, &flag, &flag, &results[1]);
      EXPECT_TRUE(sameBits(R_NaReal, results[1])) << c.guards;
    }

    const long long slots = 2LL * (static_cast<long long>(c.nP) + c.nQ);
    const bool fillable = slots > 0 && slots <= INT_MAX;
    std::vector<int> path((fillable ? slots : 0) + 2, kGuardInt);
    int length = 99;
    pathFrechet(one, one, &c.nP, &c.nQ, &flag, &flag, &results[1], &path[1], &length);
    EXPECT_TRUE(sameBits(R_NaReal, results[1])) << c.guards;
    EXPECT_EQ(0, length) << c.guards;
    EXPECT_EQ(kGuardInt, path.front()) << c.guards;
    EXPECT_EQ(kGuardInt, path.back()) << c.guards;
    for (size_t s = 1; s + 1 < path.size(); ++s) ASSERT_EQ(R_NaInt, path[s]) << c.guards;
    EXPECT_TRUE(sameBits(guardDouble(), results[0]) && sameBits(guardDouble(), results[2]));
  }
}

long virtualBytes() {
  FILE *f = std::fopen("/proc/self/status", "r");
  char line[256];
  long kib = -1;
  while (f && std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmSize: %ld kB", &kib) == 1) break;
  }
  if (f) std::fclose(f);
  return kib * 1024;
}

// Runs body in a child whose address space may grow by at most extraBytes;
// the child's exit code is body's. A crash or an allocation that ignores the
// cap shows as a failure here.
template <class Body>
int inCappedChild(long extraBytes, Body body) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlim_t cap = static_cast<rlim_t>(virtualBytes() + extraBytes);
    struct rlimit limit = {cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(90);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return WEXITSTATUS(status);
}

std::vector<double> ramp(int n, double slope) {
  std::vector<double> t(n);
  for (int k = 0; k < n; ++k) t[k] = slope * k + (k % 7);
  return t;
}

TEST(Limits, ScratchThatCannotBeHadGivesNA) {
  const int n = 20000;  // 4e8 cells: 400 MB of directions
  const std::vector<double> P = ramp(n, 1.0), Q = ramp(n, 0.5);
  const int status = inCappedChild(64L << 20, [&] {
    const int nP = n, nQ = n, flag = 1;
    std::vector<int> path(2 * (2 * n));
    double result = 42.0;
    int length = 99;
    pathFrechet(P.data(), Q.data(), &nP, &nQ, &flag, &flag, &result, path.data(), &length);
    if (!R_IsNA(result) || length != 0) return 1;
    for (int slot : path) {
      if (slot != R_NaInt) return 2;
    }
    return 0;
  });
  EXPECT_EQ(0, status);
}

// The distance keeps one line of the shorter side. The path keeps its
// directions beside it: two bits a cell when every value is finite, one
// byte a cell when an input holds NA.
TEST(Limits, LargeGridsFitTheirMemoryBudget) {
  const int big = 40000;
  const std::vector<double> P = ramp(big, 1.0), Q = ramp(big, 0.25);
  const int distStatus = inCappedChild(8L << 20, [&] {
    const int nP = big, nQ = big, maxMode = 1, valuesOnly = 1;
    double result = 42.0;
    distFrechet(P.data(), Q.data(), &nP, &nQ, &maxMode, &valuesOnly, &result);
    return std::isfinite(result) && result > 0 ? 0 : 1;
  });
  EXPECT_EQ(0, distStatus) << "distFrechet at 40000 x 40000 within 8 MiB";

  const int n = 20000;
  const long budget = static_cast<long>(1.25 * n * n);
  const int pathStatus = inCappedChild(budget, [&] {
    const int nP = n, nQ = n, maxMode = 0, valuesOnly = 1;
    double dist = 0.0, result = 0.0;
    std::vector<int> path(2 * (2 * n));
    int length = 0;
    distFrechet(P.data(), Q.data(), &nP, &nQ, &maxMode, &valuesOnly, &dist);
    pathFrechet(P.data(), Q.data(), &nP, &nQ, &maxMode, &valuesOnly, &result, path.data(), &length);
    if (R_IsNA(result)) return 1;
    if (bitsOf(dist) != bitsOf(result)) return 2;
    return length >= n ? 0 : 3;
  });
  EXPECT_EQ(0, pathStatus) << "pathFrechet at 20000 x 20000 within 1.25 bytes a cell";

  // With an NA the exact sweep runs, with a byte a cell: the same budget.
  const int m = 6000;
  std::vector<double> withNA = ramp(m, 1.0);
  withNA[m / 2] = R_NaReal;
  const int naStatus = inCappedChild(static_cast<long>(1.25 * m * m), [&] {
    const int nP = m, nQ = m, maxMode = 1, valuesOnly = 0;
    double result = 0.0;
    std::vector<int> path(2 * (2 * m));
    int length = 0;
    pathFrechet(withNA.data(), Q.data(), &nP, &nQ, &maxMode, &valuesOnly, &result, path.data(),
                &length);
    return std::isnan(result) && length == 2 * m - 1 ? 0 : 1;
  });
  EXPECT_EQ(0, naStatus) << "pathFrechet with an NA at 6000 x 6000 within 1.25 bytes a cell";
}

}  // namespace
