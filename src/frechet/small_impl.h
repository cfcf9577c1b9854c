// The small-grid fill, written once: included by targets/*.cpp after
// band_impl.h, with Simd defined for their instruction set (simd.h).
//
// One band as tall as the grid (nX <= kSmallRows) and no row buffer, its
// scratch on the caller's stack for all but long grids. Its rows lie in order along the lanes (lane
// r of the band is row r), so a row's upper neighbour is one lane over and
// every vector shifts its lanes once a step; for so few rows that costs less
// than laying Y out for the bands' interleaved lanes. The distance alone.
//
// Preconditions: every value of X and Y is finite; 1 <= nX <= min(nY,
// kSmallRows); scratch of smallScratchDoubles(nY).

struct SmallScratch {
  double *reversed;  // reversed[m] = Y[yEnd - m], +Inf outside Y
  double *costs;     // kCostSteps steps of lane costs
  int yEnd;
};

// The costs of lanes r .. r + W - 1 at a step: lane r holds row r and
// column step - r.
template <Cost C>
inline typename Simd::V smallCosts(const SmallScratch &s, typename Simd::V x, int r, int step) {
  using V = typename Simd::V;
  const V dv = Simd::sub(x, Simd::load(s.reversed + (s.yEnd - step + r)));
  if constexpr (C == Cost::values) {
    return Simd::abs(dv);
  } else {
    const V dt = Simd::steps(static_cast<double>(2 * r - step), 2.0);
    return Simd::add(Simd::rounded(Simd::mul(dt, dt)), Simd::rounded(Simd::mul(dv, dv)));
  }
}

template <int Vecs>
struct SmallBand {
  template <bool MaxMode, Cost C>
  struct Fill {
    static double run(const quorvel::frechet::BandJob &job) {
      using namespace quorvel::frechet;
      using V = typename Simd::V;
      constexpr int W = Simd::kLanes;
      constexpr int B = Vecs * W;
      const double infinity = HUGE_VAL;
      const V inf = Simd::set1(infinity);
      const int nX = job.nX, nY = job.nY;

      // A band reads up to B - 1 columns past either end of Y.
      SmallScratch s;
      s.reversed = job.scratch;
      s.costs = s.reversed + nY + 2 * B;
      s.yEnd = nY - 1 + B;
      for (int m = 0; m < B; ++m) s.reversed[m] = infinity;
      for (int y = 0; y < nY; ++y) s.reversed[s.yEnd - y] = job.Y[y];
      for (int m = nY + B; m < nY + 2 * B; ++m) s.reversed[m] = infinity;

      V x[Vecs], left[Vecs], diag[Vecs];
      for (int k = 0; k < Vecs; ++k) {
        alignas(32) double rows[W];
        for (int l = 0; l < W; ++l) {
          const int i = k * W + l;
          rows[l] = i < nX ? job.X[i] : 0.0;  // rows past the grid: any finite value
        }
        x[k] = Simd::load(rows);
        left[k] = inf;  // column -1
        diag[k] = inf;
      }
      // acc(-1, -1) = 0 starts the grid; every other cell outside it is +Inf.
      diag[0] = Simd::shiftIn(Simd::set1(0.0), inf);

      const int lastStep = nY - 1 + nX - 1;
      for (int step = 0; step <= lastStep; ++step) {
        const int t = step % kCostSteps;
        if constexpr (C == Cost::roots) {
          if (t == 0) {
            rootCostsAhead<Vecs>(job, s.costs, step, lastStep, [&](int k, int at) {
              return smallCosts<Cost::squared>(s, x[k], k * W, at);
            });
          }
        }
        // Downwards, so that left[k - 1] still holds the previous step.
        for (int k = Vecs - 1; k >= 0; --k) {
          V cost;
          if constexpr (C == Cost::roots) {
            cost = Simd::load(s.costs + t * B + k * W);
          } else {
            cost = smallCosts<C>(s, x[k], k * W, step);
          }
          const V up = Simd::shiftIn(k > 0 ? left[k - 1] : inf, left[k]);
          const V best = Simd::minOfCosts(Simd::minOfCosts(left[k], diag[k]), up);
          diag[k] = up;
          left[k] = MaxMode ? Simd::maxOfCosts(best, cost) : Simd::add(best, cost);
        }
      }
      const double last = Simd::lane(left[(nX - 1) / W], (nX - 1) % W);
      return C == Cost::squared ? std::pow(last, 0.5) : last;
    }
  };
};

// The band as tall as the grid's rows, rounded up to a multiple of 4.
inline double runSmall(const quorvel::frechet::BandJob &job) {
  constexpr int W = Simd::kLanes;
  switch ((job.nX + 3) / 4) {
    case 1:
      return withCostAndMode<SmallBand<4 / W>::Fill, false>(job);
    case 2:
      return withCostAndMode<SmallBand<8 / W>::Fill, false>(job);
    case 3:
      return withCostAndMode<SmallBand<12 / W>::Fill, false>(job);
    case 4:
      return withCostAndMode<SmallBand<16 / W>::Fill, false>(job);
    case 5:
      return withCostAndMode<SmallBand<20 / W>::Fill, false>(job);
    case 6:
      return withCostAndMode<SmallBand<24 / W>::Fill, false>(job);
    case 7:
      return withCostAndMode<SmallBand<28 / W>::Fill, false>(job);
    default:
      return withCostAndMode<SmallBand<32 / W>::Fill, false>(job);
  }
}
