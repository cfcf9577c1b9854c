// The small-grid fill, written once: included by targets/*.cpp after
// band_impl.h, with Simd defined for their instruction set (simd.h).
//
// One band as tall as the grid (nX <= kSmallRows) and no row buffer. Its G
// vectors interleave the rows as the bands' do (lane l of vector g is row
// l * G + g), so a row's upper neighbour is the same lane of the vector
// before and only vector 0 moves its lanes, once a step: the recurrence runs
// at the latency of the min and the combine. What each vector reads of Y
// comes from column vectors on the stack, built kCostSteps steps
// ahead: column vector t holds Y[t - l * G] in lane l, that is column vector
// t - G moved up one lane with Y[t] entering lane 0. The distance alone.
//
// Preconditions: every value of X and Y is finite; 1 <= nX <= min(nY,
// kSmallRows); scratch of smallScratchDoubles().

// The costs of vector g at a step: lane l holds row r = l * G + g and column
// step - r.
// Y - X, whose magnitude and square are those of X - Y: X is the operand
// read from memory, which leaves the registers to the recurrence.
template <int G, Cost C>
inline typename Simd::V smallCosts(const double *x, const double *columns, int g, int step) {
  using V = typename Simd::V;
  const V dv = Simd::sub(Simd::load(columns), Simd::load(x));
  if constexpr (C == Cost::values) {
    return Simd::abs(dv);
  } else {
    const V dt = Simd::steps(static_cast<double>(2 * g - step), 2.0 * G);
    return Simd::add(Simd::rounded(Simd::mul(dt, dt)), Simd::rounded(Simd::mul(dv, dv)));
  }
}

// The column vectors of steps from .. from + steps - 1 (steps up to chunk,
// a multiple of G), each at columns[(G + step - from) * W], after the G
// before them: those the previous chunk left at columns[chunk * W] on. Columns
// past Y repeat its last value: they never reach the result.
template <int G, int chunk>
inline void buildColumns(const double *Y, int nY, double *columns, int from, int steps) {
  using V = typename Simd::V;
  constexpr int W = Simd::kLanes;
  V last[G];
  for (int k = 0; k < G; ++k) {
    last[k] = Simd::load(columns + (chunk + k) * W);
    Simd::store(columns + k * W, last[k]);
  }
  for (int u = 0; u < steps; u += G) {
    for (int k = 0; k < G; ++k) {
      const int t = from + u + k;
      last[k] = Simd::shiftIn(Simd::set1(Y[t < nY ? t : nY - 1]), last[k]);
      Simd::store(columns + (G + u + k) * W, last[k]);
    }
  }
}

template <int G>
struct SmallBand {
  template <bool MaxMode, Cost C>
  struct Fill {
    static double run(const quorvel::frechet::BandJob &job) {
      using namespace quorvel::frechet;
      using V = typename Simd::V;
      constexpr int W = Simd::kLanes;
      constexpr int B = G * W;
      static_assert((kCostSteps + 2 * G) * W <= kSmallColumnDoubles, "the columns fit");
      const V inf = Simd::set1(HUGE_VAL);
      const double *X = job.X, *Y = job.Y;
      const int nX = job.nX, nY = job.nY;
      double *columns = job.scratch;
      double *costs = columns + kSmallColumnDoubles;

      // Chunks of whole builds of G columns: each ends with the G columns
      // before the next.
      constexpr int chunk = kCostSteps / G * G;
      alignas(32) double x[B];
      V left[G], diag[G];
      // Tall bands keep the diagonal neighbours of vectors 1 .. G - 1 in
      // memory, two steps of left, and the recurrence in registers.
      constexpr bool kPastInMemory = G > 5;
      alignas(32) double past[2 * B];
      if constexpr (kPastInMemory) {
        for (int k = 0; k < 2 * G; ++k) Simd::store(past + k * W, inf);
      }
      for (int g = 0; g < G; ++g) {
        // Rows past the grid: any finite value.
        Simd::store(x + g * W, Simd::fromLanes([&](int l) {
                      return X[l * G + g < nX ? l * G + g : nX - 1];
                    }));
        left[g] = inf;  // column -1
        diag[g] = inf;
        // Columns before the grid: any finite value keeps the cells there at
        // +Inf, as their neighbours are.
        Simd::store(columns + (chunk + g) * W, Simd::set1(Y[0]));
      }
      // acc(-1, -1) = 0 starts the grid; every other cell outside it is +Inf.
      diag[0] = Simd::shiftIn(Simd::set1(0.0), inf);

      const int lastStep = nY - 1 + nX - 1;
      for (int from = 0; from <= lastStep; from += chunk) {
        const int steps = lastStep - from + 1 < chunk ? lastStep - from + 1 : chunk;
        buildColumns<G, chunk>(Y, nY, columns, from, steps);
        if constexpr (C == Cost::roots) {
          rootCostsAhead<G>(job, costs, from, from + steps - 1, [&](int g, int at) {
            return smallCosts<G, Cost::squared>(x + g * W, columns + (G + at - from - g) * W, g, at);
          });
        }
        for (int u = 0; u < steps; ++u) {
          const double *column = columns + (G + u) * W;
          double *twoBefore = past + ((from + u) & 1) * B;
          const V lastBefore = left[G - 1];
          // Downwards, so that left[g - 1] still holds the previous step.
          for (int g = G - 1; g >= 0; --g) {
            V cost;
            if constexpr (C == Cost::roots) {
              cost = Simd::load(costs + u * B + g * W);
            } else {
              cost = smallCosts<G, C>(x + g * W, column - g * W, g, from + u);
            }
            const V up = g > 0 ? left[g - 1] : Simd::shiftIn(inf, lastBefore);
            const V d = kPastInMemory && g > 0 ? Simd::load(twoBefore + (g - 1) * W) : diag[g];
            const V best = Simd::minOfCosts(Simd::minOfCosts(left[g], d), up);
            if (!kPastInMemory || g == 0) diag[g] = up;
            left[g] = MaxMode ? Simd::maxOfCosts(best, cost) : Simd::add(best, cost);
            if constexpr (kPastInMemory) Simd::store(twoBefore + g * W, left[g]);
          }
        }
      }
      alignas(32) double rows[B];
      for (int g = 0; g < G; ++g) Simd::store(rows + g * W, left[g]);
      const int r = nX - 1;
      const double last = rows[r % G * W + r / G];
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
