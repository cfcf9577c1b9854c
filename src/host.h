// The host's numeric services. R's missing values and +Inf are read from the
// host where they are used (R sets them at start-up). R_finite, Rf_fmin2 and
// Rf_fmax2 are needed once or more per element or cell, so the module keeps
// inline copies with R's definitions; a test compares them with the host's
// own functions bit for bit.
#ifndef QUORVEL_HOST_H
#define QUORVEL_HOST_H

#include "exact_fp.h"

#include <R_ext/Arith.h>
#include <Rmath.h>

#include <cmath>

namespace quorvel {

inline double hostNaReal() { return R_NaReal; }
inline int hostNaInt() { return R_NaInt; }
inline double hostPosInf() { return R_PosInf; }

// R_finite: neither NA, NaN nor +-Inf.
inline bool hostFinite(double x) { return std::isfinite(x); }

// Rf_fmin2 / Rf_fmax2: x < y ? x : y and x < y ? y : x, and x + y when
// either is a NaN. Which NaN x + y returns when both are depends on the
// operand order R's compiler emitted (Debian's libR computes y + x in
// Rf_fmax2 and x + y in Rf_fmin2), so NaN arguments go to the host itself:
// a rare path, and exact on every build of R.
inline double hostMin2(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return Rf_fmin2(x, y);
  return (x < y) ? x : y;
}

inline double hostMax2(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return Rf_fmax2(x, y);
  return (x < y) ? y : x;
}

}  // namespace quorvel

#endif
