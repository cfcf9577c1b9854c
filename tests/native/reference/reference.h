// A literal reading of the rules, kept as the tests' oracle: full matrices,
// the host's own R_finite, Rf_fmin2 and Rf_fmax2 called through libR, every
// step in the order the rules give. Slow on purpose; never optimised.
#ifndef QUORVEL_TESTS_REFERENCE_H
#define QUORVEL_TESTS_REFERENCE_H

#include <vector>

namespace reference {

double distance(const double *a, const double *b, int n, double p);

// The running sum S and missing count m of a summing method (p = 2, 1, -1 or
// a Minkowski order) before the closing rule.
struct SumAndMissing {
  double sum = 0.0;
  int missing = 0;
};
SumAndMissing distanceSum(const double *a, const double *b, int n, double p);

struct Coupling {
  double result = 0.0;
  std::vector<int> path;  // 2 * (nP + nQ) slots
  int pathLength = 0;
};

double distFrechet(const double *P, const double *Q, int nP, int nQ, bool maxMode, bool valuesOnly);
Coupling pathFrechet(const double *P, const double *Q, int nP, int nQ, bool maxMode,
                     bool valuesOnly);

}  // namespace reference

#endif
