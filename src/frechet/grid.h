// The grid of the Frechet entry points: cell (i, j) pairs point i of P with
// point j of Q. Point cost, combine step, direction codes and the size limits.
#ifndef QUORVEL_FRECHET_GRID_H
#define QUORVEL_FRECHET_GRID_H

#include "../exact_fp.h"
#include "../host.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace quorvel {
namespace frechet {

// dirMatrix codes: the neighbour a cell's accumulated cost was built on. The
// walk back stops at (0, 0), whose code nothing reads.
enum Direction : unsigned char {
  DIR_BOTH = 0,  // (i - 1, j - 1)
  DIR_P = 1,     // (i - 1, j)
  DIR_Q = 2,     // (i, j - 1)
};

// |P[i] - Q[j]|, or the Euclidean distance of (i, P[i]) and (j, Q[j]) with
// the square root taken as pow(s, 0.5): sqrt differs from it in the last bit
// for some inputs. No scaling against overflow.
template <bool ValuesOnly>
inline double pointCost(const double *P, const double *Q, int i, int j) {
  const double dv = P[i] - Q[j];
  if constexpr (ValuesOnly) {
    return std::fabs(dv);
  } else {
    const double dt = static_cast<double>(i - j);
    return std::pow(rounded(dt * dt) + rounded(dv * dv), 0.5);
  }
}

// accumulated + cost. With two NaNs the hardware returns the first operand's
// (x86 and arm64 alike, for the quiet NaNs met here), but the compiler may
// swap the operands of +, so the choice is written out.
inline double addKeepingFirstNaN(double accumulated, double cost) {
  return std::isnan(accumulated) ? accumulated + accumulated : accumulated + cost;
}

// Joins a predecessor's accumulated cost with the cell's own cost.
template <bool MaxMode>
inline double combine(double accumulated, double cost) {
  if constexpr (MaxMode) {
    return hostMax2(accumulated, cost);
  } else {
    return addKeepingFirstNaN(accumulated, cost);
  }
}

// Cell indices are 32-bit: a grid holds at most INT_MAX cells, and a path
// array of 2 * (nP + nQ) slots must be countable too.
inline bool gridFits(int nP, int nQ) {
  return nP >= 1 && nQ >= 1 && static_cast<std::int64_t>(nP) * nQ <= INT_MAX;
}

inline std::int64_t pathSlots(int nP, int nQ) { return 2 * (static_cast<std::int64_t>(nP) + nQ); }

}  // namespace frechet
}  // namespace quorvel

#endif
