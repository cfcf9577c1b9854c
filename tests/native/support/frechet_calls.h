// Calls of the Frechet entry points with guard cells around every output,
// and the expected result of the literal reading once R's NA rule applies.
#ifndef QUORVEL_TESTS_FRECHET_CALLS_H
#define QUORVEL_TESTS_FRECHET_CALLS_H

#include "quorvel.h"

#include <cmath>
#include <vector>

#include "support/doubles.h"

namespace testing_support {

struct Flags {
  bool maxMode, valuesOnly;
};
inline const Flags kAllFlags[] = {{true, true}, {true, false}, {false, true}, {false, false}};

inline double guardDouble() { return nanWithPayload(0xbad); }
const int kGuardInt = 0x5eed5eed;

struct PathCall {
  double result;
  int pathLength;
  std::vector<int> path;  // 2 * (nP + nQ) slots, guards stripped
  bool guardsIntact;
};

inline double callDistFrechet(const std::vector<double> &P, const std::vector<double> &Q, Flags f,
                              bool *guardsIntact = nullptr) {
  const int nP = static_cast<int>(P.size()), nQ = static_cast<int>(Q.size());
  const int maxMode = f.maxMode ? 7 : 0, valuesOnly = f.valuesOnly ? -1 : 0;
  double slots[3] = {guardDouble(), 42.0, guardDouble()};
  distFrechet(P.data(), Q.data(), &nP, &nQ, &maxMode, &valuesOnly, &slots[1]);
  if (guardsIntact) {
    *guardsIntact =
        bitsOf(slots[0]) == bitsOf(guardDouble()) && bitsOf(slots[2]) == bitsOf(guardDouble());
  }
  return slots[1];
}

inline PathCall callPathFrechet(const std::vector<double> &P, const std::vector<double> &Q,
                                Flags f) {
  const int nP = static_cast<int>(P.size()), nQ = static_cast<int>(Q.size());
  const int maxMode = f.maxMode ? 1 : 0, valuesOnly = f.valuesOnly ? 1 : 0;
  const size_t slots = 2 * (P.size() + Q.size());
  std::vector<int> path(slots + 2, kGuardInt);
  double results[3] = {guardDouble(), 42.0, guardDouble()};
  int lengths[3] = {kGuardInt, 99, kGuardInt};
  pathFrechet(P.data(), Q.data(), &nP, &nQ, &maxMode, &valuesOnly, &results[1], &path[1],
              &lengths[1]);
  PathCall out;
  out.result = results[1];
  out.pathLength = lengths[1];
  out.guardsIntact = path.front() == kGuardInt && path.back() == kGuardInt &&
                     lengths[0] == kGuardInt && lengths[2] == kGuardInt &&
                     bitsOf(results[0]) == bitsOf(guardDouble()) &&
                     bitsOf(results[2]) == bitsOf(guardDouble());
  out.path.assign(path.begin() + 1, path.end() - 1);
  return out;
}

// A NaN result is reported as R's NA when the only NaNs passed in are R's NA.
inline double withHostNARule(double literal, const std::vector<double> &P,
                             const std::vector<double> &Q) {
  if (!std::isnan(literal)) return literal;
  bool sawNA = false;
  for (const std::vector<double> *t : {&P, &Q}) {
    for (double x : *t) {
      if (R_IsNA(x)) {
        sawNA = true;
      } else if (std::isnan(x)) {
        return literal;
      }
    }
  }
  return sawNA ? R_NaReal : literal;
}

}  // namespace testing_support

#endif
