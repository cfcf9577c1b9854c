// Calls of the Frechet entry points with guard cells around every output.
#ifndef QUORVEL_TESTS_FRECHET_CALLS_H
#define QUORVEL_TESTS_FRECHET_CALLS_H

#include "quorvel.h"

#include <vector>

#include "support/doubles.h"

namespace testing_support {

struct Flags {
  bool maxMode, valuesOnly;
};
inline const Flags kAllFlags[] = {{true, true}, {true, false}, {false, true}, {false, false}};

// Must be compared through bitsOf, since a NaN never equals itself.
inline double guardDouble() { return nanWithPayload(0xbad); }
const int kGuardInt = 0x5eed5eed;

// Slots the callee left unwritten keep kGuardInt in path, so a test can tell them from written
// ones.
struct PathCall {
  double result;
  int pathLength;
  std::vector<int> path;  // 2 * (nP + nQ) slots, guards stripped
  bool guardsIntact;
};

// Returns the result and, if guardsIntact is given, reports whether the cells on both sides of it
// kept their bits.
inline double callDistFrechet(const std::vector<double> &P, const std::vector<double> &Q, Flags f,
                              bool *guardsIntact = nullptr) {
  const int nP = static_cast<int>(P.size()), nQ = static_cast<int>(Q.size());
  // True is passed as 7 and -1 here, so these calls cover nonzero flags other than 1.
  const int maxMode = f.maxMode ? 7 : 0, valuesOnly = f.valuesOnly ? -1 : 0;
  // The callee gets the address of the middle cell; its 42 shows up as the result if nothing is
  // written.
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
  // One guard before and one after the slots: lengths 3 and 2 need 10 slots, so 12 ints, and the
  // callee is handed &path[1].
  std::vector<int> path(slots + 2, kGuardInt);
  double results[3] = {guardDouble(), 42.0, guardDouble()};
  int lengths[3] = {kGuardInt, 99, kGuardInt};
  pathFrechet(P.data(), Q.data(), &nP, &nQ, &maxMode, &valuesOnly, &results[1], &path[1],
              &lengths[1]);
  PathCall out;
  out.result = results[1];
  out.pathLength = lengths[1];
  // Checked before the guards are stripped from path below.
  out.guardsIntact = path.front() == kGuardInt && path.back() == kGuardInt &&
                     lengths[0] == kGuardInt && lengths[2] == kGuardInt &&
                     bitsOf(results[0]) == bitsOf(guardDouble()) &&
                     bitsOf(results[2]) == bitsOf(guardDouble());
  out.path.assign(path.begin() + 1, path.end() - 1);
  return out;
}

}  // namespace testing_support

#endif
