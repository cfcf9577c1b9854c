/*
 * Computes pairwise distances between two vectors and Frechet couplings between two trajectories,
 * one element or cell at a time. The summing distances accumulate terms and a missing count first,
 * then rescale and take the root; the maximum and binary distances run loops of their own. Both
 * Frechet functions share one fill of the cost and accumulation matrices, row by row, since a cell
 * reads its left, upper and diagonal neighbours. The path variant also records a direction per
 * cell, which it then follows back from the last cell to the first.
 */
#include "exact_fp.h"  // the oracle is plain IEEE double too

#include "reference.h"

#include <cfloat>
#include <cmath>

#include <R_ext/Arith.h>
#include <Rmath.h>

namespace reference {
namespace {

// Scales the sum up for the m missing pairs of n: a sum of 25 over 2 of 3 pairs gives 25 * 3 / 2 =
// 37.5. With m == n, which covers n = 0, the result is NA.
double closeSum(double S, int n, int m, bool &isNA) {
  isNA = false;
  if (m == n) {
    isNA = true;
    return R_NaReal;
  }
  // Without missing pairs S stays untouched, as multiplying and dividing by n could round or
  // overflow.
  if (m != 0) {
    S = S * (double)n;
    S = S / (double)(n - m);
  }
  return S;
}

}  // namespace

SumAndMissing distanceSum(const double *a, const double *b, int n, double p) {
  SumAndMissing s;
  for (int k = 0; k < n; ++k) {
    if (p == -1.0) {
      if (std::isnan(a[k]) || std::isnan(b[k])) {
        s.missing++;
        continue;
      }
      double q = std::fabs(a[k]) + std::fabs(b[k]);
      double term = (q == 0.0) ? 1.0 : std::fabs(a[k] - b[k]) / q;
      // Inf against 1 gives Inf / Inf: the term is dropped but not counted as missing, so it does
      // not enter the rescaling.
      if (std::isnan(term)) continue;
      s.sum = s.sum + term;
      continue;
    }
    // Unlike the p = -1 branch, infinities count as missing here, not just NaNs.
    if (!R_finite(a[k]) || !R_finite(b[k])) {
      s.missing++;
      continue;
    }
    double term;
    if (p == 2.0) {
      term = (a[k] - b[k]) * (a[k] - b[k]);
    } else if (p == 1.0) {
      term = std::fabs(a[k] - b[k]);
    } else {
      term = std::pow(std::fabs(a[k] - b[k]), p);
    }
    s.sum = s.sum + term;
  }
  return s;
}

// An infinite p selects the maximum and -2 the binary distance; other values of p go through
// distanceSum.
double distance(const double *a, const double *b, int n, double p) {
  if (n < 0) return R_NaReal;  // a failed length, not a sum over no pairs
  if (p != R_PosInf && p != -2.0) {
    const SumAndMissing s = distanceSum(a, b, n, p);
    bool isNA;
    const double S = closeSum(s.sum, n, s.missing, isNA);
    if (isNA) return R_NaReal;
    if (p == 2.0) return std::pow(S, 0.5);
    if (p == 1.0 || p == -1.0) return S;
    return std::pow(S, 1.0 / p);
  }
  if (p == R_PosInf) {
    if (n < 1) return R_NaReal;
    // Starts below any absolute difference, so that equal vectors yield 0 rather than NA.
    double M = -1.7976931348623157e308;
    bool noneFound = true;
    for (int k = 0; k < n; ++k) {
      if (std::isnan(a[k]) || std::isnan(b[k])) continue;
      double d = std::fabs(a[k] - b[k]);
      if (std::isnan(d)) continue;
      if (d > M) {
        M = d;
        noneFound = false;
      }
    }
    return noneFound ? R_NaReal : M;
  }
  // binary
  if (n < 1) return R_NaReal;
  int total = 0, mismatch = 0;
  for (int k = 0; k < n; ++k) {
    if (!R_finite(a[k]) || !R_finite(b[k])) continue;
    // Pairs of two zeros leave the denominator too: (1, 0, 3) against (2, 0, 0) gives 1 mismatch
    // of 2, 0.5.
    if (a[k] == 0 && b[k] == 0) continue;
    total++;
    if ((a[k] == 0) != (b[k] == 0)) mismatch++;
  }
  if (total == 0) return R_NaReal;
  return (double)mismatch / (double)total;
}

namespace {

// Row-major nP by nQ matrices; cell (i, j) is at i * nQ + j. Directions: 0 diagonal, 1 up (i - 1),
// 2 left (j - 1), 3 start, -1 not recorded.
struct Matrices {
  std::vector<double> cost, acc;
  std::vector<int> dir;
};

// Unless valuesOnly is set, the index difference counts as a second coordinate.
double pointCost(const double *P, const double *Q, int i, int j, bool valuesOnly) {
  if (valuesOnly) return std::fabs(P[i] - Q[j]);
  double dt = (double)(i - j);
  double dv = P[i] - Q[j];
  double s = dt * dt + dv * dv;
  return std::pow(s, 0.5);
}

// a + c: with two NaNs the hardware gives a's. Spelled out, since a compiler
// may emit c + a for the same source.
double plus(double a, double c) { return std::isnan(a) ? a + a : a + c; }

double combine(double a, double c, bool maxMode) { return maxMode ? Rf_fmax2(a, c) : plus(a, c); }

// withPath: pathFrechet's interior rule and direction codes.
double fill(const double *P, const double *Q, int nP, int nQ, bool maxMode, bool valuesOnly,
            bool withPath, Matrices &mx) {
  mx.cost.assign((size_t)nP * nQ, 0.0);
  mx.acc.assign((size_t)nP * nQ, 0.0);
  mx.dir.assign((size_t)nP * nQ, -1);
  for (int i = 0; i < nP; ++i) {
    for (int j = 0; j < nQ; ++j) {
      const int c = i * nQ + j;
      mx.cost[c] = pointCost(P, Q, i, j, valuesOnly);
      if (i == 0 && j == 0) {
        mx.acc[c] = mx.cost[c];
        mx.dir[c] = 3;
      } else if (i == 0) {
        mx.acc[c] = combine(mx.acc[c - 1], mx.cost[c], maxMode);
        mx.dir[c] = 2;
      } else if (j == 0) {
        mx.acc[c] = combine(mx.acc[c - nQ], mx.cost[c], maxMode);
        mx.dir[c] = 1;
      } else if (!withPath) {
        // The order of the nested minima matters when several neighbours are NaN, since it decides
        // which NaN comes through.
        double t = Rf_fmin2(mx.acc[c - 1], mx.acc[c - nQ]);
        double m = Rf_fmin2(t, mx.acc[c - nQ - 1]);
        mx.acc[c] = combine(m, mx.cost[c], maxMode);
      } else {
        double up = mx.acc[c - nQ], diag = mx.acc[c - nQ - 1], left = mx.acc[c - 1];
        double w;
        // Ties go to the diagonal, then up. Comparisons with NaN are false, so a NaN diagonal with
        // up = 1 and left = 2 picks up, where the minima above would give NaN.
        if (up >= diag) {
          if (left >= diag) {
            w = diag;
            mx.dir[c] = 0;
          } else {
            w = left;
            mx.dir[c] = 2;
          }
        } else {
          if (left >= up) {
            w = up;
            mx.dir[c] = 1;
          } else {
            w = left;
            mx.dir[c] = 2;
          }
        }
        mx.acc[c] = combine(w, mx.cost[c], maxMode);
      }
    }
  }
  // Needs nP and nQ of at least 1.
  return mx.acc[(size_t)nP * nQ - 1];
}

}  // namespace

double distFrechet(const double *P, const double *Q, int nP, int nQ, bool maxMode,
                   bool valuesOnly) {
  Matrices mx;
  return fill(P, Q, nP, nQ, maxMode, valuesOnly, false, mx);
}

// Pairs are 0-based and run from the end back to (0, 0); slots past them stay NA.
Coupling pathFrechet(const double *P, const double *Q, int nP, int nQ, bool maxMode,
                     bool valuesOnly) {
  Coupling out;
  out.path.assign(2 * ((size_t)nP + nQ), R_NaInt);
  Matrices mx;
  out.result = fill(P, Q, nP, nQ, maxMode, valuesOnly, true, mx);
  int i = nP - 1, j = nQ - 1;
  out.path[0] = i;
  out.path[1] = j;
  // Row 0 holds only direction 2 and column 0 only 1, apart from the start, so neither index drops
  // below 0.
  while (i > 0 || j > 0) {
    int d = mx.dir[i * nQ + j];
    if (d == 2) {
      j--;
    } else if (d == 1) {
      i--;
    } else {
      i--;
      j--;
    }
    out.pathLength++;
    out.path[2 * out.pathLength] = i;
    out.path[2 * out.pathLength + 1] = j;
  }
  // Until here pathLength was the index of the last pair; now it is the number of pairs, 1 for two
  // single points.
  out.pathLength++;
  return out;
}

}  // namespace reference
