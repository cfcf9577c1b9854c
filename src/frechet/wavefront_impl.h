// The wavefront fill, written once: included by targets/*.cpp inside a
// namespace of their own, with Simd defined for their instruction set
// (targets/simd.h).
//
// Preconditions: every value of X and Y is finite; 1 <= nX <= nY; the
// scratch and code arrays are as wavefront.h sizes them.

enum class Cost {
  values,      // |X[i] - Y[j]|
  squared,     // dt * dt + dv * dv: max mode only, one pow at the end
  powPerCell,  // pow(dt * dt + dv * dv, 0.5), taken a diagonal at a time
};

// spread[m]: bit k of the 4-bit mask m moved to bit 2k.
constexpr unsigned char kSpread[16] = {0, 1, 4, 5, 16, 17, 20, 21, 64, 65, 68, 69, 80, 81, 84, 85};

template <bool MaxMode>
inline double combineFinite(double accumulated, double cost) {
  if constexpr (MaxMode) {
    return accumulated < cost ? cost : accumulated;
  } else {
    return accumulated + cost;
  }
}

inline double minFinite(double a, double b) { return a < b ? a : b; }

template <Cost C>
inline double cellCost(const double *X, const double *Y, const double *diagonalCosts, int i,
                       int j) {
  if constexpr (C == Cost::powPerCell) {
    return diagonalCosts[i];
  } else {
    const double dv = X[i] - Y[j];
    if constexpr (C == Cost::values) {
      return std::fabs(dv);
    } else {
      const double dt = static_cast<double>(i - j);
      return quorvel::rounded(dt * dt) + quorvel::rounded(dv * dv);
    }
  }
}

// The code of pathFrechet's predecessor choice for the caller's up, diagonal
// and left neighbours (ties: diagonal, then up, then left), as two bits:
// bit 0 for DIR_P, bit 1 for DIR_Q, neither for DIR_BOTH: the direction
// codes' own values, which the walk reads back unchanged (frechet.cpp).
inline unsigned directionBits(unsigned upGeDiag, unsigned leftGeDiag, unsigned leftGeUp,
                              unsigned lanes) {
  const unsigned p = ~upGeDiag & leftGeUp;
  const unsigned q = (upGeDiag & ~leftGeDiag) | (~upGeDiag & ~leftGeUp);
  return (p & lanes) | ((q & lanes) << 8);
}

template <bool MaxMode, Cost C, bool Codes, bool Transposed>
double fill(const quorvel::frechet::WavefrontJob &job) {
  using V = typename Simd::V;
  constexpr int W = Simd::kLanes;
  constexpr unsigned kLaneMask = (1u << W) - 1;
  const double *X = job.X;
  const double *Y = job.Y;
  const int nX = job.nX;
  const int nY = job.nY;
  const std::size_t span = static_cast<std::size_t>(nX) + 8;
  double *older = job.scratch;  // diagonal d - 2
  double *prev = older + span;  // d - 1
  double *cur = prev + span;    // d
  double *costs = cur + span;   // powPerCell: this diagonal's costs
  const std::size_t stride = quorvel::frechet::wavefrontCodeStride(nX);

  // The last diagonal, (nX - 1) + (nY - 1), fits an int: nX + nY <= nX * nY + 1.
  const int lastDiagonal = (nX - 1) + (nY - 1);
  for (int d = 0; d <= lastDiagonal; ++d) {
    const int iLo = d - nY + 1 > 0 ? d - nY + 1 : 0;
    const int iHi = d < nX - 1 ? d : nX - 1;
    if constexpr (C == Cost::powPerCell) {
      // The pow calls are independent: a loop of them alone keeps the
      // pipeline full, and the recurrence below stays off their path.
      for (int i = iLo; i <= iHi; ++i) {
        const double dv = X[i] - Y[d - i];
        const double dt = static_cast<double>(2 * i - d);
        costs[i] = std::pow(quorvel::rounded(dt * dt) + quorvel::rounded(dv * dv), 0.5);
      }
    }
    if (d == 0) {
      cur[0] = cellCost<C>(X, Y, costs, 0, 0);
    } else {
      if (iLo == 0) cur[0] = combineFinite<MaxMode>(prev[0], cellCost<C>(X, Y, costs, 0, d));
      if (iHi == d) cur[d] = combineFinite<MaxMode>(prev[d - 1], cellCost<C>(X, Y, costs, d, 0));
    }

    const int first = iLo > 1 ? iLo : 1;
    const int last = iHi < d - 1 ? iHi : d - 1;
    unsigned char *codes = Codes ? job.codes + static_cast<std::size_t>(d) * stride : nullptr;
    int i = first;
    // Four cells a step: one code byte.
    for (; last - i >= 3; i += 4) {
      unsigned bits = 0;
      for (int o = 0; o < 4; o += W) {
        const int at = i + o;
        const V left = Simd::load(prev + at);
        const V up = Simd::load(prev + at - 1);
        const V diag = Simd::load(older + at - 1);
        V cost;
        if constexpr (C == Cost::powPerCell) {
          cost = Simd::load(costs + at);
        } else {
          const V dv = Simd::sub(Simd::load(X + at), Simd::loadReversed(Y + (d - at - W + 1)));
          if constexpr (C == Cost::values) {
            cost = Simd::abs(dv);
          } else {
            const V dt = Simd::steps(static_cast<double>(2 * at - d), 2.0);
            cost = Simd::add(Simd::rounded(Simd::mul(dt, dt)), Simd::rounded(Simd::mul(dv, dv)));
          }
        }
        const V best = Simd::minOfCosts(Simd::minOfCosts(left, up), diag);
        Simd::store(cur + at, MaxMode ? Simd::maxOfCosts(best, cost) : Simd::add(best, cost));
        if constexpr (Codes) {
          const V callerUp = Transposed ? left : up;
          const V callerLeft = Transposed ? up : left;
          const unsigned lanes =
              directionBits(Simd::geMask(callerUp, diag), Simd::geMask(callerLeft, diag),
                            Simd::geMask(callerLeft, callerUp), kLaneMask);
          bits |= lanes << o;
        }
      }
      if constexpr (Codes) {
        codes[(i - first) / 4] =
            static_cast<unsigned char>(kSpread[bits & 15u] | (kSpread[(bits >> 8) & 15u] << 1));
      }
    }
    // The rest of the diagonal, one cell at a time, same arithmetic.
    unsigned char partial = 0;
    for (; i <= last; ++i) {
      const double left = prev[i], up = prev[i - 1], diag = older[i - 1];
      const double best = minFinite(minFinite(left, up), diag);
      cur[i] = combineFinite<MaxMode>(best, cellCost<C>(X, Y, costs, i, d - i));
      if constexpr (Codes) {
        const double callerUp = Transposed ? left : up;
        const double callerLeft = Transposed ? up : left;
        const unsigned two =
            directionBits(callerUp >= diag, callerLeft >= diag, callerLeft >= callerUp, 1u);
        const int k = (i - first) % 4;
        partial =
            static_cast<unsigned char>(partial | (((two & 1u) | ((two >> 7) & 2u)) << (2 * k)));
      }
    }
    if (Codes && first <= last && (last - first + 1) % 4 != 0) {
      codes[(last - first) / 4] = partial;
    }
    double *const spare = older;
    older = prev;
    prev = cur;
    cur = spare;
  }
  const double last = prev[nX - 1];
  return C == Cost::squared ? std::pow(last, 0.5) : last;
}

// In max mode every accumulated cost is one of the point costs, chosen by min
// and max. pow(s, 0.5) is monotone in s (glibc's pow is within 0.52 ulp with
// its one rounding last, and the square roots of neighbouring doubles are at
// least a quarter ulp apart), so min and max commute with it and one pow at
// the end gives the bits of a pow per cell. Directions compare values that pow
// may make equal, so the path takes a pow per cell.
template <bool MaxMode, bool Codes, bool Transposed>
double fillWithCost(const quorvel::frechet::WavefrontJob &job) {
  if (job.valuesOnly) return fill<MaxMode, Cost::values, Codes, Transposed>(job);
#if defined(__GLIBC__)
  if constexpr (MaxMode && !Codes) return fill<true, Cost::squared, false, Transposed>(job);
#endif
  return fill<MaxMode, Cost::powPerCell, Codes, Transposed>(job);
}

template <bool Codes, bool Transposed>
double fillWithMode(const quorvel::frechet::WavefrontJob &job) {
  return job.maxMode ? fillWithCost<true, Codes, Transposed>(job)
                     : fillWithCost<false, Codes, Transposed>(job);
}

inline double run(const quorvel::frechet::WavefrontJob &job) {
  if (job.codes) {
    return job.transposed ? fillWithMode<true, true>(job) : fillWithMode<true, false>(job);
  }
  // Without codes the two orientations compute the same bits.
  return fillWithMode<false, false>(job);
}
