// The band fill, written once: included by targets/*.cpp inside a namespace
// of their own, with Simd defined for their instruction set (simd.h).
//
// Preconditions: every value of X and Y is finite; 1 <= nX <= nY; the
// scratch and code arrays are as band.h sizes them.

enum class Cost {
  values,   // |X[i] - Y[j]|
  squared,  // dt * dt + dv * dv: max mode, distance only, one pow at the end
  roots,    // pow(dt * dt + dv * dv, 0.5), kCostSteps steps at a time through job.roots
};

// Scratch as band.h lays it out.
struct BandScratch {
  double *X;        // the rows, padded with zeros to whole bands
  double *reversed; // reversed[m] = Y[yEnd - m], +Inf outside Y
  double *above;    // the row above the band: column j at lane W - 1 of slot j + kSmallRows
  double *costs;    // kCostSteps steps of lane costs
  int yEnd;
};

inline BandScratch layOut(const quorvel::frechet::BandJob &job, int bandRows, bool rowBuffer) {
  using namespace quorvel::frechet;
  constexpr int W = Simd::kLanes;
  const double inf = HUGE_VAL;
  const int nX = job.nX, nY = job.nY;
  BandScratch s;
  s.X = job.scratch;
  s.reversed = s.X + nX + kSmallRows;
  s.above = s.reversed + nY + 2 * kSmallRows;
  s.costs = s.above + (rowBuffer ? 4 * (static_cast<std::size_t>(nY) + 2 * kSmallRows) : 0);
  s.yEnd = nY - 1 + bandRows;
  const int rows = (nX + bandRows - 1) / bandRows * bandRows;
  for (int i = 0; i < nX; ++i) s.X[i] = job.X[i];
  for (int i = nX; i < rows; ++i) s.X[i] = 0.0;
  // A band reads bandRows - 1 columns past either end of Y.
  for (int m = 0; m < bandRows; ++m) s.reversed[m] = inf;
  for (int y = 0; y < nY; ++y) s.reversed[s.yEnd - y] = job.Y[y];
  for (int m = nY + bandRows; m < nY + 2 * bandRows; ++m) s.reversed[m] = inf;
  if (rowBuffer) {
    const std::size_t slots = static_cast<std::size_t>(nY) + 2 * kSmallRows;
    for (std::size_t k = 0; k < slots * W; ++k) s.above[k] = inf;
  }
  return s;
}

// The costs of band lanes r .. r + W - 1 at a step: lane r holds row i0 + r
// and column step - r.
template <Cost C>
inline typename Simd::V laneCosts(const BandScratch &s, typename Simd::V x, int i0, int r,
                                  int step) {
  using V = typename Simd::V;
  const V dv = Simd::sub(x, Simd::load(s.reversed + (s.yEnd - step + r)));
  if constexpr (C == Cost::values) {
    return Simd::abs(dv);
  } else {
    const V dt = Simd::steps(static_cast<double>(i0 + 2 * r - step), 2.0);
    return Simd::add(Simd::rounded(Simd::mul(dt, dt)), Simd::rounded(Simd::mul(dv, dv)));
  }
}

// One band of Vecs vectors (rows i0 .. i0 + Vecs * W - 1) from step 0 to
// lastStep. Returns lane `resultLane` at lastStep.
template <int Vecs, bool MaxMode, Cost C, bool Codes, bool Transposed, bool RowBuffer>
double fillBand(const quorvel::frechet::BandJob &job, const BandScratch &s, int i0, int lastStep,
                int resultLane, std::uint32_t *codes) {
  using namespace quorvel::frechet;
  using V = typename Simd::V;
  constexpr int W = Simd::kLanes;
  constexpr int B = Vecs * W;
  constexpr unsigned kLaneMask = (1u << W) - 1;
  static_assert(!Codes || B == kBandRows, "codes are stored for bands of kBandRows rows");
  const V inf = Simd::set1(HUGE_VAL);

  V x[Vecs], left[Vecs], diag[Vecs];
  for (int k = 0; k < Vecs; ++k) {
    x[k] = Simd::load(s.X + i0 + k * W);
    left[k] = inf;  // column -1
    diag[k] = inf;
  }
  // acc(-1, -1) = 0 starts the grid; every other cell outside it is +Inf.
  if (i0 == 0) diag[0] = Simd::shiftIn(Simd::set1(0.0), inf);

  double result = 0.0;
  for (int step = 0; step <= lastStep; ++step) {
    const int t = step % kCostSteps;
    if constexpr (C == Cost::roots) {
      if (t == 0) {
        const int steps = lastStep - step + 1 < kCostSteps ? lastStep - step + 1 : kCostSteps;
        for (int u = 0; u < steps; ++u) {
          for (int k = 0; k < Vecs; ++k) {
            Simd::store(s.costs + u * B + k * W,
                        laneCosts<Cost::squared>(s, x[k], i0, k * W, step + u));
          }
        }
        job.roots(s.costs, static_cast<std::size_t>(steps) * B);
      }
    }
    const V above = RowBuffer ? Simd::set1(s.above[(step + kSmallRows) * W + W - 1]) : inf;
    unsigned p = 0, q = 0;
    // Downwards, so that left[k - 1] still holds the previous step.
    for (int k = Vecs - 1; k >= 0; --k) {
      V cost;
      if constexpr (C == Cost::roots) {
        cost = Simd::load(s.costs + t * B + k * W);
      } else {
        cost = laneCosts<C>(s, x[k], i0, k * W, step);
      }
      const V up = Simd::shiftIn(k > 0 ? left[k - 1] : above, left[k]);
      const V best = Simd::min(Simd::min(left[k], diag[k]), up);
      if constexpr (Codes) {
        // pathFrechet's choice in the caller's terms: ties to the diagonal,
        // then up, then left.
        const V callerUp = Transposed ? left[k] : up;
        const V callerLeft = Transposed ? up : left[k];
        const unsigned upGeDiag = Simd::geMask(callerUp, diag[k]);
        const unsigned leftGeDiag = Simd::geMask(callerLeft, diag[k]);
        const unsigned leftGeUp = Simd::geMask(callerLeft, callerUp);
        p |= (~upGeDiag & leftGeUp & kLaneMask) << (k * W);
        q |= (((upGeDiag & ~leftGeDiag) | (~upGeDiag & ~leftGeUp)) & kLaneMask) << (k * W);
      }
      diag[k] = up;
      left[k] = MaxMode ? Simd::max(best, cost) : Simd::add(best, cost);
    }
    if constexpr (Codes) codes[step] = p | (q << 16);
    if constexpr (RowBuffer) {
      Simd::store(s.above + (step - (B - 1) + kSmallRows) * W, left[Vecs - 1]);
    }
    if (step == lastStep) result = Simd::lane(left[resultLane / W], resultLane % W);
  }
  return result;
}

template <int Vecs, bool MaxMode, Cost C, bool Codes, bool Transposed, bool RowBuffer>
double fillBands(const quorvel::frechet::BandJob &job) {
  using namespace quorvel::frechet;
  constexpr int B = Vecs * Simd::kLanes;
  const BandScratch s = layOut(job, B, RowBuffer);
  const int bands = (job.nX + B - 1) / B;
  double last = 0.0;
  for (int b = 0; b < bands; ++b) {
    // Every band but the last runs until its bottom row is complete.
    const int resultLane = job.nX - 1 - b * B;
    const int lastStep = b + 1 < bands ? job.nY - 1 + B - 1 : job.nY - 1 + resultLane;
    std::uint32_t *codes = Codes ? job.codes + static_cast<std::size_t>(b) * bandCodeStride(job.nY)
                                 : nullptr;
    last = fillBand<Vecs, MaxMode, C, Codes, Transposed, RowBuffer>(
        job, s, b * B, lastStep, b + 1 < bands ? 0 : resultLane, codes);
  }
  return C == Cost::squared ? std::pow(last, 0.5) : last;
}

// In max mode every accumulated cost is one of the point costs, chosen by min
// and max. pow(s, 0.5) is monotone in s (glibc's pow is within 0.54 ulp with
// its one rounding last, and the square roots of neighbouring doubles are at
// least a quarter ulp apart), so min and max commute with it and one pow at
// the end gives the bits of a pow per cell. Directions compare values that pow
// may make equal, so the path takes a root per cell.
template <int Vecs, bool MaxMode, bool Codes, bool Transposed, bool RowBuffer>
double fillWithCost(const quorvel::frechet::BandJob &job) {
  if (job.valuesOnly) return fillBands<Vecs, MaxMode, Cost::values, Codes, Transposed, RowBuffer>(job);
#if defined(__GLIBC__)
  if constexpr (MaxMode && !Codes) {
    return fillBands<Vecs, true, Cost::squared, false, Transposed, RowBuffer>(job);
  }
#endif
  return fillBands<Vecs, MaxMode, Cost::roots, Codes, Transposed, RowBuffer>(job);
}

template <int Vecs, bool Codes, bool Transposed, bool RowBuffer>
double fillWithMode(const quorvel::frechet::BandJob &job) {
  return job.maxMode ? fillWithCost<Vecs, true, Codes, Transposed, RowBuffer>(job)
                     : fillWithCost<Vecs, false, Codes, Transposed, RowBuffer>(job);
}

// Bands of kBandRows rows, with the path's codes when job.codes is set.
inline double runBands(const quorvel::frechet::BandJob &job) {
  constexpr int Vecs = quorvel::frechet::kBandRows / Simd::kLanes;
  if (job.codes) {
    return job.transposed ? fillWithMode<Vecs, true, true, true>(job)
                          : fillWithMode<Vecs, true, false, true>(job);
  }
  // Without codes the two orientations compute the same bits.
  return fillWithMode<Vecs, false, false, true>(job);
}

// One band as tall as the grid (nX <= kSmallRows), in registers from start
// to end: no row buffer. The distance alone.
template <int Rows>
double smallIfFits(const quorvel::frechet::BandJob &job) {
  constexpr int Vecs = Rows / Simd::kLanes;
  return fillWithMode<Vecs, false, false, false>(job);
}

inline double runSmall(const quorvel::frechet::BandJob &job) {
  if (job.nX <= 4) return smallIfFits<4>(job);
  if (job.nX <= 8) return smallIfFits<8>(job);
  if (job.nX <= 12) return smallIfFits<12>(job);
  if (job.nX <= 16) return smallIfFits<16>(job);
  if (job.nX <= 24) return smallIfFits<24>(job);
  return smallIfFits<32>(job);
}
