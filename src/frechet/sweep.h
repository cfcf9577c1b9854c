// The scalar fill: one cell at a time, in lines. Each cell's accumulated cost
// depends only on its three neighbours, so any order that finishes them first
// gives the same bits; the sweep runs along the longer side and keeps one line
// of the shorter length, so scratch is O(min(nP, nQ)) doubles whatever the
// shape.
#ifndef QUORVEL_FRECHET_SWEEP_H
#define QUORVEL_FRECHET_SWEEP_H

#include "grid.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvel {
namespace frechet {

// distFrechet's interior rule: left and up first, then the diagonal, with
// R's NaN-propagating minimum.
struct MinOfNeighbours {
  static double choose(double left, double up, double diag, unsigned char *) {
    return hostMin2(hostMin2(left, up), diag);
  }
};

// pathFrechet's interior rule: ordered comparisons (false on NaN), ties to the
// diagonal, then up, then left. Records the chosen neighbour.
struct ChosenNeighbour {
  static double choose(double left, double up, double diag, unsigned char *code) {
    if (up >= diag) {
      if (left >= diag) {
        *code = DIR_BOTH;
        return diag;
      }
      *code = DIR_Q;
      return left;
    }
    if (left >= up) {
      *code = DIR_P;
      return up;
    }
    *code = DIR_Q;
    return left;
  }
};

// Fills the grid and returns the last cell's accumulated cost.
// ByColumn: lines are columns (line l is j, position k is i), else rows;
// the caller runs the lines along the longer side.
// line: the one line of accMatrix that later cells still read (the point
// costs are never stored). dirMatrix: null, or one code per cell, line-major.
template <bool MaxMode, bool ValuesOnly, bool ByColumn, class Rule>
double sweep(const double *P, const double *Q, int nP, int nQ, double *line,
             unsigned char *dirMatrix) {
  const int lines = ByColumn ? nQ : nP;
  const int length = ByColumn ? nP : nQ;
  const auto cost = [P, Q](int l, int k) {
    return ByColumn ? pointCost<ValuesOnly>(P, Q, k, l) : pointCost<ValuesOnly>(P, Q, l, k);
  };
  // Within a line the predecessor is the previous position; across lines it
  // is the same position of the previous line.
  const unsigned char along = ByColumn ? DIR_P : DIR_Q;
  const unsigned char across = ByColumn ? DIR_Q : DIR_P;

  line[0] = cost(0, 0);
  for (int k = 1; k < length; ++k) {
    line[k] = combine<MaxMode>(line[k - 1], cost(0, k));
    if (dirMatrix) dirMatrix[k] = along;
  }
  for (int l = 1; l < lines; ++l) {
    unsigned char *lineDirs =
        dirMatrix ? dirMatrix + static_cast<std::ptrdiff_t>(l) * length : nullptr;
    double diag = line[0];
    double previous = combine<MaxMode>(line[0], cost(l, 0));
    line[0] = previous;
    if (lineDirs) lineDirs[0] = across;
    for (int k = 1; k < length; ++k) {
      const double sameSpot = line[k];
      const double left = ByColumn ? sameSpot : previous;
      const double up = ByColumn ? previous : sameSpot;
      unsigned char code = DIR_BOTH;
      const double best = Rule::choose(left, up, diag, &code);
      previous = combine<MaxMode>(best, cost(l, k));
      diag = sameSpot;
      line[k] = previous;
      if (lineDirs) lineDirs[k] = code;
    }
  }
  return line[length - 1];
}

// A grid whose non-finite values are all one NaN (the same bits once quiet,
// sign included) needs no sweep for its distance. Each operation of a cell
// passes its one NaN through, or one of two alike, so every cost that meets
// that NaN is one and the same NaN, and R's minimum, which keeps NaNs,
// carries it to the last cell. True with that cost in *value; false for
// any other input (infinities, NaNs of other bits, or none).
inline bool sharedNaNCost(const double *P, int nP, const double *Q, int nQ, bool valuesOnly,
                          double *value) {
  constexpr std::uint64_t quiet = std::uint64_t{1} << 51;
  std::uint64_t first = 0;  // the NaN's bits, quiet; 0 while none is met
  int inP = -1, inQ = -1;   // where it is, in P or in Q
  const auto alike = [&](const double *t, int n, int &at) {
    for (int k = 0; k < n; ++k) {
      if (std::isfinite(t[k])) continue;
      if (!std::isnan(t[k])) return false;
      std::uint64_t bits;
      std::memcpy(&bits, &t[k], sizeof bits);
      bits |= quiet;
      if (first == 0) {
        first = bits;
        at = k;
      } else if (bits != first) {
        return false;
      }
    }
    return true;
  };
  if (!alike(P, nP, inP) || !alike(Q, nQ, inQ) || first == 0) return false;
  const int i = inP >= 0 ? inP : 0, j = inP >= 0 ? 0 : inQ;
  *value = valuesOnly ? pointCost<true>(P, Q, i, j) : pointCost<false>(P, Q, i, j);
  return true;
}

}  // namespace frechet
}  // namespace quorvel

#endif
