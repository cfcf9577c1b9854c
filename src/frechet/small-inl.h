// The small-grid fill, written once: included by targets/*.cpp after
// band-inl.h, with Simd defined for their instruction set (simd-inl.h).
//
// One band as tall as the grid (nX <= kSmallGridRows) and no row buffer. Its G
// vectors interleave the rows as the bands' do (lane l of vector g is row
// l * G + g), so a row's upper neighbour is the same lane of the vector
// before and only vector 0 moves its lanes, once a step: the recurrence runs
// at the latency of the min and the combine. Column vector t holds
// Y[t - l * G] in lane l: column vector t - G moved up one lane with Y[t]
// entering lane 0. The values-only cost keeps the G column vectors a step
// reads in registers; the time-and-value costs build them kCostSteps steps
// ahead on the stack, with the costs. The distance alone.
//
// The kernel tests every value of X and Y before anything else: when a cost
// could be NaN (costsAreNumbers) it fills nothing and says so (SmallResult),
// so that such a call costs the line sweep and a vector test.
//
// Preconditions: 1 <= nX <= min(nY, kSmallGridRows); scratch of
// smallScratchDoubles() for the time-and-value costs.

// The squared time-and-value costs of vector g at a step: lane l holds row
// r = l * G + g and column step - r. Y - X, whose magnitude and square are
// those of X - Y: X is the operand read from memory, which leaves the
// registers to the recurrence.
template <int G>
QUORVEL_INLINE typename Simd::V smallSquares(const double *x, typename Simd::V column, int g,
                                             int step) {
  using V = typename Simd::V;
  const V dv = Simd::sub(column, Simd::load(x));
  const V dt = Simd::steps(static_cast<double>(2 * g - step), 2.0 * G);
  return Simd::add(Simd::rounded(Simd::mul(dt, dt)), Simd::rounded(Simd::mul(dv, dv)));
}

// The column vectors of steps from .. from + steps - 1 (steps up to chunk,
// a multiple of G), each at columns[(G + step - from) * W], after the G
// before them: those the previous chunk left at columns[chunk * W] on. Columns
// past Y repeat its last value: they never reach the result.
template <int G, int chunk>
QUORVEL_INLINE void buildColumns(const double *Y, int nY, double *columns, int from, int steps) {
  using V = typename Simd::V;
  constexpr int W = Simd::kLanes;
  V last[G];
  upward<0, G>([&](auto k) QUORVEL_INLINE_LAMBDA {
    last[k] = Simd::load(columns + (chunk + k) * W);
    Simd::store(columns + k * W, last[k]);
  });
  for (int u = 0; u < steps; u += G) {
    upward<0, G>([&](auto k) QUORVEL_INLINE_LAMBDA {
      const int t = from + u + k;
      last[k] = Simd::shiftIn(Simd::set1(Y[t < nY ? t : nY - 1]), last[k]);
      Simd::store(columns + (G + u + k) * W, last[k]);
    });
  }
}

// Row r of the band from its G vectors stored in turn at `rows`: lane r / G
// of vector r % G.
template <int G>
inline double bandRow(const double *rows, int r) {
  return rows[r % G * Simd::kLanes + r / G];
}

// The G vectors stored in turn at `rows`.
template <int G>
QUORVEL_INLINE void storeRows(double *rows, const typename Simd::V *vectors) {
  upward<0, G>([&](auto g)
                   QUORVEL_INLINE_LAMBDA { Simd::store(rows + g * Simd::kLanes, vectors[g]); });
}

// One step of the recurrence for the G vectors: left[g] holds their previous
// step, diag[g] (or `twoBefore` for tall bands) the one before; cost(g) gives
// vector g's costs at this step. Only vectors 0 .. Live - 1 take the step:
// at step s < G - 1 those past s have not reached the grid, and stay at +Inf
// as they start (their left and diagonal neighbours are still +Inf too).
template <int G, bool MaxMode, int Live = G, int LiveFrom = 0, class Costs>
QUORVEL_INLINE void smallStep(typename Simd::V *left, typename Simd::V *diag, double *twoBefore,
                              typename Simd::V inf, const Costs &cost) {
  using V = typename Simd::V;
  constexpr int W = Simd::kLanes;
  const V lastBefore = left[G - 1];
  // Downwards, so that left[g - 1] still holds the previous step.
  downward<LiveFrom, Live>([&](auto g) QUORVEL_INLINE_LAMBDA {
    const V c = cost(g);
    const int above = g > 0 ? g - 1 : 0;
    const V up = g > 0 ? left[above] : Simd::shiftIn(inf, lastBefore);
    const V d = kPastInMemory<G> && g > 0 ? Simd::load(twoBefore + above * W) : diag[g];
    const V best = leastNeighbour(left[g], d, up);
    if (!kPastInMemory<G> || g == 0) diag[g] = up;
    left[g] = accumulated<MaxMode>(best, c);
    if constexpr (kPastInMemory<G>) Simd::store(twoBefore + g * W, left[g]);
  });
}

// Steps base + k, k = 0 .. G - 1, of the values-only cost (base a multiple
// of G): column[k] holds the column vector of the last step whose remainder
// by G is k, so that no vector changes register from one step to the next.
// Where one of them is step `last`, the G vectors are stored to `rows` after
// it. First: the steps are 0 .. G - 1, and vector g starts at step g.
template <int G, bool MaxMode, bool First, int... k>
QUORVEL_INLINE void valueSteps(std::integer_sequence<int, k...>, int base, int last,
                               typename Simd::V *column, typename Simd::V *left,
                               typename Simd::V *diag, double *past, const double *x,
                               const double *Y, int nY, double *rows) {
  constexpr int W = Simd::kLanes;
  const typename Simd::V inf = Simd::set1(HUGE_VAL);
  const auto step = [&](auto phase) QUORVEL_INLINE_LAMBDA {
    constexpr int j = decltype(phase)::value;
    const int at = base + j;
    column[j] = Simd::shiftIn(Simd::set1(Y[at < nY ? at : nY - 1]), column[j]);
    smallStep<G, MaxMode, First ? j + 1 : G>(
        left, diag, past + (at & 1) * G * W, inf, [&](auto g) QUORVEL_INLINE_LAMBDA {
          return Simd::abs(Simd::sub(column[(j - g + G) % G], Simd::load(x + g * W)));
        });
    if (at == last) storeRows<G>(rows, left);
  };
  (step(std::integral_constant<int, k>{}), ...);
}

// Steps from + base + k, k = 0 .. G - 1, of the squared costs (base a
// multiple of G; those from `steps` on are skipped): as for valueSteps,
// column[k] holds the column vector of the last step whose remainder by G is
// k. Each is loaded once and read by every vector in turn, with no move.
template <int G, bool MaxMode, int... k>
QUORVEL_INLINE void squaredSteps(std::integer_sequence<int, k...>, int from, int base, int steps,
                                 typename Simd::V *column, typename Simd::V *left,
                                 typename Simd::V *diag, double *past, const double *x,
                                 const double *columns) {
  constexpr int W = Simd::kLanes;
  const typename Simd::V inf = Simd::set1(HUGE_VAL);
  const auto step = [&](auto phase) QUORVEL_INLINE_LAMBDA {
    constexpr int j = decltype(phase)::value;
    const int u = base + j;
    if (u >= steps) return;
    column[j] = Simd::load(columns + (G + u) * W);
    smallStep<G, MaxMode>(left, diag, past + ((from + u) & 1) * G * W, inf,
                          [&](auto g) QUORVEL_INLINE_LAMBDA {
                            return smallSquares<G>(x + g * W, column[(j - g + G) % G], g, from + u);
                          });
  };
  (step(std::integral_constant<int, k>{}), ...);
}

// The band's start (startBand), with x stored and tall bands' two past steps
// (2 * G vectors) at +Inf. False, with nothing else set, when a cost of X
// against Y could be NaN.
template <int G>
QUORVEL_INLINE bool smallStart(const double *X, int nX, const double *Y, int nY, double *x,
                               double *past, typename Simd::V *left, typename Simd::V *diag) {
  using V = typename Simd::V;
  constexpr int W = Simd::kLanes;
  // First, so that such inputs go to the line sweep at once.
  if (!costsAreNumbers(X, nX, Y, nY)) return false;
  const V inf = Simd::set1(HUGE_VAL);
  V rows[G];
  startBand<G>(X, nX, 0, rows, left, diag);
  upward<0, G>([&](auto g) QUORVEL_INLINE_LAMBDA { Simd::store(x + g * W, rows[g]); });
  if constexpr (kPastInMemory<G>) {
    for (int k = 0; k < 2 * G; ++k) Simd::store(past + k * W, inf);
  }
  return true;
}

template <int G>
struct SmallBand {
  // The values-only cost.
  template <bool MaxMode>
  static quorvel::frechet::SmallResult values(const double *X, const double *Y, int nX, int nY) {
    using namespace quorvel::frechet;
    using V = typename Simd::V;
    constexpr int W = Simd::kLanes;
    constexpr int B = G * W;
    const V inf = Simd::set1(HUGE_VAL);
    alignas(32) double x[B], past[2 * B];
    V left[G], diag[G];
    if (!smallStart<G>(X, nX, Y, nY, x, past, left, diag)) return {0.0, false};
    const int lastStep = nY - 1 + nX - 1;
    alignas(32) double rows[B];  // the vectors at lastStep
    // The column vectors in registers: vector g reads column vector
    // step - g, which holds Y[step - g - l * G] in lane l, and each is the
    // one G steps before moved up a lane with a new value of Y in lane 0.
    // Columns before the grid: any finite value keeps the cells there at
    // +Inf, as their neighbours are; columns past Y repeat its last value.
    V column[G];
    upward<0, G>([&](auto g) QUORVEL_INLINE_LAMBDA { column[g] = Simd::set1(Y[0]); });
    if constexpr ((G == 4 || G == 5) && Simd::kLanes < 8) {
      // G steps at a time, the last group past lastStep if need be (the
      // cells there are never read). Faster for these heights alone when
      // measured: for shorter bands the cost of the last group outweighs
      // the moves it saves, taller ones would outgrow the instruction
      // cache. AVX-512's band of 32 rows gains nothing from it (measured).
      const auto phases = std::make_integer_sequence<int, G>{};
      int base = 0;
      if (MaxMode && base + G <= lastStep) {  // the first steps as below
        valueSteps<G, MaxMode, true>(phases, base, -1, column, left, diag, past, x, Y, nY, rows);
        base += G;
      }
      for (; base + G <= lastStep; base += G) {
        valueSteps<G, MaxMode, false>(phases, base, -1, column, left, diag, past, x, Y, nY, rows);
      }
      valueSteps<G, MaxMode, false>(phases, base, lastStep, column, left, diag, past, x, Y, nY,
                                    rows);
    } else {
      // column[g]: the column vector vector g reads. y stops at Y's last
      // value: a clamped index would have the compiler split the loop in
      // two, and short grids pay for each loop exit.
      const double *y = Y, *yLast = Y + nY - 1;
      int step = 0;
      const auto stepOf = [&](auto live, auto liveFrom) QUORVEL_INLINE_LAMBDA {
        const V entering = Simd::shiftIn(Simd::set1(*y), column[G - 1]);
        y += y != yLast;
        downward<1, G>([&](auto g) QUORVEL_INLINE_LAMBDA { column[g] = column[g - 1]; });
        column[0] = entering;
        smallStep<G, MaxMode, decltype(live)::value, decltype(liveFrom)::value>(
            left, diag, past + (step & 1) * B, inf, [&](auto g) QUORVEL_INLINE_LAMBDA {
              return Simd::abs(Simd::sub(column[g], Simd::load(x + g * W)));
            });
        ++step;
      };
      const auto oneStep = [&](auto live) QUORVEL_INLINE_LAMBDA {
        stepOf(live, std::integral_constant<int, 0>{});
      };
      const auto lastStepsFrom = [&](auto liveFrom) QUORVEL_INLINE_LAMBDA {
        stepOf(std::integral_constant<int, G>{}, liveFrom);
      };
      if constexpr (MaxMode && G > 1 && G <= 3) {
        // Steps 0 .. G - 2 take the vectors that have reached the grid
        // alone. Max mode's steps are bound by the throughput of the FP
        // adders (differences, minima and maxima share them), so fewer
        // vectors pay; sum mode's wait on its additions' latency, and there
        // the separate steps only cost (measured).
        if (lastStep >= G - 1) {
          upward<1, G>(oneStep);
        }
        // With a full band the last row is the last lane of vector G - 1,
        // and k steps before the last only vectors G - 1 - k .. G - 1 hold
        // rows that reach it.
        if (nX == B && lastStep >= 2 * (G - 1)) {
          while (step <= lastStep - (G - 1)) oneStep(std::integral_constant<int, G>{});
          upward<1, G>(lastStepsFrom);
        }
      }
      while (step <= lastStep) oneStep(std::integral_constant<int, G>{});
      storeRows<G>(rows, left);
    }
    return {bandRow<G>(rows, nX - 1), true};
  }

  // The time-and-value costs.
  template <bool MaxMode, Cost C>
  struct Fill {
    static quorvel::frechet::SmallResult run(const quorvel::frechet::BandJob &job) {
      using namespace quorvel::frechet;
      using V = typename Simd::V;
      constexpr int W = Simd::kLanes;
      constexpr int B = G * W;
      static_assert((kCostSteps + 2 * G) * W <= kSmallColumnDoubles, "the columns fit");
      if constexpr (C == Cost::values) {
        return values<MaxMode>(job.X, job.Y, job.nX, job.nY);
      } else {
        const V inf = Simd::set1(HUGE_VAL);
        const double *Y = job.Y;
        const int nX = job.nX, nY = job.nY;
        alignas(32) double x[B], past[2 * B];
        V left[G], diag[G];
        if (!smallStart<G>(job.X, nX, Y, nY, x, past, left, diag)) return {0.0, false};
        const int lastStep = nY - 1 + nX - 1;
        double *columns = job.scratch;
        double *costs = columns + kSmallColumnDoubles;
        // Chunks of whole builds of G columns: each ends with the G columns
        // before the next.
        constexpr int chunk = kCostSteps / G * G;
        // Lane l of vector g is row l * G + g.
        V rowOf[G];
        typename Simd::Mask rowInGrid[G];
        upward<0, G>([&](auto g) QUORVEL_INLINE_LAMBDA {
          rowOf[g] = Simd::steps(g, G);
          rowInGrid[g] = Simd::le(rowOf[g], Simd::set1(nX - 1));
        });
        upward<0, G>([&](auto g) QUORVEL_INLINE_LAMBDA {
          Simd::store(columns + (chunk + g) * W, Simd::set1(Y[0]));
        });
        for (int from = 0; from <= lastStep; from += chunk) {
          const int steps = lastStep - from + 1 < chunk ? lastStep - from + 1 : chunk;
          buildColumns<G, chunk>(Y, nY, columns, from, steps);
          if constexpr (C == Cost::roots) {
            // Cells outside the grid cost 0, whose root is exact: they
            // call no pow (those before it stay at +Inf, the others never
            // reach the result).
            rootCostsAhead<G>(
                job, costs, from, from + steps - 1, [&](auto g, int at) QUORVEL_INLINE_LAMBDA {
                  const V column = Simd::sub(Simd::set1(at), rowOf[g]);
                  const auto inside =
                      Simd::both(rowInGrid[g], Simd::both(Simd::le(Simd::set1(0.0), column),
                                                          Simd::le(column, Simd::set1(nY - 1))));
                  return Simd::select(
                      inside,
                      smallSquares<G>(x + g * W, Simd::load(columns + (G + at - from - g) * W), g,
                                      at),
                      Simd::set1(0.0));
                });
          }
          if constexpr (C == Cost::squared && G <= 4) {
            // G steps at a time, the column vectors in registers: the
            // G - 1 before the chunk first, where buildColumns left them.
            V column[G];
            upward<1, G>([&](auto g)
                             QUORVEL_INLINE_LAMBDA { column[g] = Simd::load(columns + g * W); });
            for (int base = 0; base < steps; base += G) {
              squaredSteps<G, MaxMode>(std::make_integer_sequence<int, G>{}, from, base, steps,
                                       column, left, diag, past, x, columns);
            }
          } else {
            for (int u = 0; u < steps; ++u) {
              smallStep<G, MaxMode>(
                  left, diag, past + ((from + u) & 1) * B, inf, [&](auto g) QUORVEL_INLINE_LAMBDA {
                    if constexpr (C == Cost::roots) {
                      return Simd::load(costs + u * B + g * W);
                    } else {
                      return smallSquares<G>(x + g * W, Simd::load(columns + (G + u - g) * W), g,
                                             from + u);
                    }
                  });
            }
          }
        }
        alignas(32) double rows[B];
        storeRows<G>(rows, left);
        const double last = bandRow<G>(rows, nX - 1);
        return {C == Cost::squared ? std::pow(last, 0.5) : last, true};
      }
    }
  };
};

// f(std::integral_constant<int, G>{}) for the band of G vectors as tall as
// nX rows rounded up to a multiple of 4, past 16 rows of 8 (but AVX2's 20):
// fewer heights, each compiled for every cost and mode, keep the module
// small. Inlined, so that a call goes from its height straight to its kernel:
// R's -O2 left the switch out of line, which cost 12 x 12 grids 5-8%.
template <class F>
QUORVEL_INLINE auto withSmallBand(int nX, const F &f) {
  constexpr int W = Simd::kLanes;
  if constexpr (W == 8) {  // bands of 16, 24 or 32 rows
    switch ((nX + 7) / 8) {
      case 1:
      case 2:
        return f(std::integral_constant<int, 2>{});
      case 3:
        return f(std::integral_constant<int, 3>{});
      default:
        return f(std::integral_constant<int, 4>{});
    }
  } else {
    switch ((nX + 3) / 4) {
      case 1:
        return f(std::integral_constant<int, 4 / W>{});
      case 2:
        return f(std::integral_constant<int, 8 / W>{});
      case 3:
        return f(std::integral_constant<int, 12 / W>{});
      case 4:
        return f(std::integral_constant<int, 16 / W>{});
      case 5:
        // AVX2's band of 20 rows: its five vectors keep their past in
        // registers, where the six of 24 rows keep it in memory (20 x 20
        // grids took 1.10-1.18x the time in 24 rows).
        if constexpr (W == 4) return f(std::integral_constant<int, 5>{});
        [[fallthrough]];
      case 6:
        return f(std::integral_constant<int, 24 / W>{});
      case 7:
      default:
        return f(std::integral_constant<int, 32 / W>{});
    }
  }
}

// The time-and-value costs, by height.
template <bool MaxMode>
quorvel::frechet::SmallResult runSmall(const quorvel::frechet::BandJob &job) {
  return withSmallBand(job.nX, [&](auto vectors) {
    constexpr int G = decltype(vectors)::value;
    return SmallBand<G>::template Fill<MaxMode, costOf<MaxMode, false>()>::run(job);
  });
}

// The values-only cost, called directly: the distance of the commonest calls
// with no job to lay out and read back.
template <bool MaxMode>
quorvel::frechet::SmallResult runSmallValues(const double *X, const double *Y, int nX, int nY) {
  return withSmallBand(nX, [&](auto vectors) {
    return SmallBand<decltype(vectors)::value>::template values<MaxMode>(X, Y, nX, nY);
  });
}
