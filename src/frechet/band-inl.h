// The band fill, written once: included by targets/*.cpp inside a namespace
// of their own, with Simd defined for their instruction set (simd-inl.h).
//
// Preconditions: every value of X and Y is finite; 1 <= nX <= nY; the
// scratch and code arrays are as band.h sizes them.

enum class Cost {
  values,   // |X[i] - Y[j]|
  squared,  // dt * dt + dv * dv: max mode, distance only, one pow at the end
  roots,    // pow(dt * dt + dv * dv, 0.5), kCostSteps steps at a time through job.roots
};

// A band of G vectors of W lanes holds G * W rows, interleaved: lane l of
// vector g is band row l * G + g. A row's upper neighbour is then the same
// lane of the vector before, and only vector 0 moves lanes (from the last
// vector, and the row above the band into lane 0), once per step: the
// recurrence runs at the latency of a min and a combine, not of a shuffle.
//
// Scratch as band.h lays it out.
struct BandScratch {
  double *columns;  // slot t + B: Y[t - l * G] in lane l, DBL_MAX outside Y
  double *above;    // the row above the band: column j in lane W - 1 of slot j + kColumnPad
  double *costs;    // kCostSteps steps of lane costs
};

template <int G>
BandScratch layOut(const quorvel::frechet::BandJob &job) {
  using namespace quorvel::frechet;
  constexpr int W = Simd::kLanes;
  constexpr int B = G * W;
  const double inf = HUGE_VAL;
  const int nY = job.nY;
  const std::size_t slots = static_cast<std::size_t>(nY) + 2 * kColumnPad;
  BandScratch s;
  // On a vector boundary, so that no store of a slot splits a cache line.
  constexpr std::uintptr_t kVectorBytes = sizeof(double) * W;
  s.columns = reinterpret_cast<double *>(
      (reinterpret_cast<std::uintptr_t>(job.scratch) + kVectorBytes - 1) & ~(kVectorBytes - 1));
  s.above = s.columns + bandSlotDoubles(W) * slots;
  s.costs = s.above + bandSlotDoubles(W) * slots;
  // A band reads up to B - 1 columns past either end of Y, which hold
  // DBL_MAX: its difference with any value of X, an infinity included, is a
  // number, so no cell outside the grid is NaN either (+Inf there would meet
  // a +Inf of X). The cells before the grid stay +Inf, as all their
  // neighbours are; those after it reach no cell of the grid. Each slot is
  // the one G before moved up a lane, with the next column entering lane 0:
  // a vector a slot, so that short grids do not wait on a store a double,
  // and no lane chosen on its own.
  const int nSlots = static_cast<int>(slots);
  const typename Simd::V pads = Simd::set1(DBL_MAX);
  for (int slot = 0; slot < nSlots; ++slot) {
    const int y = slot - B;
    const typename Simd::V before = slot >= G ? Simd::load(s.columns + (slot - G) * W) : pads;
    Simd::store(s.columns + slot * W,
                Simd::shiftIn(Simd::set1(y >= 0 && y < nY ? job.Y[y] : DBL_MAX), before));
  }
  const typename Simd::V infs = Simd::set1(inf);
  for (int slot = 0; slot < nSlots; ++slot) Simd::store(s.above + slot * W, infs);
  return s;
}

// The cost of vector g at a step: lane l holds band row r = l * G + g, that
// is row i0 + r and column step - r.
template <int G, Cost C>
QUORVEL_INLINE typename Simd::V bandCosts(const BandScratch &s, typename Simd::V x, int i0, int g,
                                          int step) {
  using V = typename Simd::V;
  constexpr int W = Simd::kLanes;
  const V dv = Simd::sub(x, Simd::load(s.columns + (step - g + G * W) * W));
  if constexpr (C == Cost::values) {
    return Simd::abs(dv);
  } else {
    const V dt = Simd::steps(static_cast<double>(i0 + 2 * g - step), 2.0 * G);
    return Simd::add(Simd::rounded(Simd::mul(dt, dt)), Simd::rounded(Simd::mul(dv, dv)));
  }
}

// The time-and-value costs of the steps from `step` on, up to kCostSteps of
// them and not past lastStep, rooted in one batch: squares(k, at) gives
// vector k's squared costs at step `at`.
template <int Vectors, class Squares>
QUORVEL_INLINE void rootCostsAhead(const quorvel::frechet::BandJob &job, double *costs, int step,
                                   int lastStep, const Squares &squares) {
  using quorvel::frechet::kCostSteps;
  constexpr int W = Simd::kLanes;
  constexpr int B = Vectors * W;
  const int steps = lastStep - step + 1 < kCostSteps ? lastStep - step + 1 : kCostSteps;
  for (int u = 0; u < steps; ++u) {
    upward<0, Vectors>([&](auto k) QUORVEL_INLINE_LAMBDA {
      Simd::store(costs + u * B + k * W, squares(k, step + u));
    });
  }
  job.roots(costs, static_cast<std::size_t>(steps) * B);
}

// Where the least of three squared costs has a distinct one within 2^-48
// above it: pow might round the two to one root, where the squares order
// them. (Two costs with one root lie within about 2.2 * 2^-52 of each
// other, each root being within 0.54 ulp of the exact one: roots.h.) Only ties with
// the least decide a direction: the diagonal against it, or the greater of
// up and left against the lesser, which is then the least. +Inf, outside
// the grid, is near no finite cost.
QUORVEL_INLINE typename Simd::Mask nearTie(typename Simd::V best, typename Simd::V a,
                                           typename Simd::V b, typename Simd::V c) {
  const typename Simd::V within = Simd::mul(best, Simd::set1(1.0 + 0x1p-48));
  const auto above = [&](typename Simd::V x) QUORVEL_INLINE_LAMBDA {
    return Simd::both(Simd::lessCost(best, x), Simd::le(x, within));
  };
  return Simd::either(Simd::either(above(a), above(b)), above(c));
}

// The recurrence for a vector of cells, shared by every fill: the least of
// the three neighbours (costs are numbers in [+0, +Inf], so min gives the
// same bits in any order), and the cell's accumulated cost from it.
QUORVEL_INLINE typename Simd::V leastNeighbour(typename Simd::V left, typename Simd::V diag,
                                               typename Simd::V up) {
  return Simd::minOfCosts(Simd::minOfCosts(left, diag), up);
}
template <bool MaxMode>
QUORVEL_INLINE typename Simd::V accumulated(typename Simd::V best, typename Simd::V cost) {
  return MaxMode ? Simd::maxOfCosts(best, cost) : Simd::add(best, cost);
}

// Tall bands keep the diagonal neighbours of vectors 1 .. G - 1 in memory,
// two steps of left, and the recurrence in registers: their vectors would
// not all fit in SSE2's sixteen registers.
template <int G>
constexpr bool kPastInMemory = G > 5;

// The start of a band of G vectors from row i0: lane l of x[g] holds row
// i0 + l * G + g of X (rows past the grid repeat its last: any finite value
// would do), and the recurrence starts at column -1, all +Inf but for
// acc(-1, -1) = 0 above the grid's first row.
template <int G>
QUORVEL_INLINE void startBand(const double *X, int nX, int i0, typename Simd::V *x,
                              typename Simd::V *left, typename Simd::V *diag) {
  const typename Simd::V inf = Simd::set1(HUGE_VAL);
  upward<0, G>([&](auto g) QUORVEL_INLINE_LAMBDA {
    x[g] = Simd::fromLanes([&](int l) QUORVEL_INLINE_LAMBDA {
      const int i = i0 + l * G + g;
      return X[i < nX ? i : nX - 1];
    });
    left[g] = inf;  // column -1
    diag[g] = inf;
  });
  if (i0 == 0) diag[0] = Simd::shiftIn(Simd::set1(0.0), inf);
}

// Vector g's two masks of a step into its codes as band.h lays them out.
// AVX-512's go to memory a byte each, straight from the mask registers:
// joined into a word first, they took more instructions than the compares.
// Other sets join them into word. (S is Simd, so that pairedBits is looked
// up only for the sets that take it.)
template <class S>
QUORVEL_INLINE void recordCodes(std::uint32_t *stepCodes, std::uint32_t &word, int g,
                                typename S::Mask diagLeast, typename S::Mask leftLess) {
  if constexpr (S::kLanes == 8) {
    unsigned char *masks = reinterpret_cast<unsigned char *>(stepCodes) + 2 * g;
    masks[0] = static_cast<unsigned char>(S::bits(diagLeast));
    masks[1] = static_cast<unsigned char>(S::bits(leftLess));
  } else {
    (void)stepCodes;
    word |= S::pairedBits(diagLeast, leftLess) << (2 * S::kLanes * g);
  }
}

// One band of G vectors (rows i0 .. i0 + G * W - 1) from step 0 to lastStep.
// Returns band row resultRow at lastStep. With codes of squared costs, sets
// *ties where two of the values compared are a nearTie.
template <int G, bool MaxMode, Cost C, bool Codes, bool Transposed>
double fillBand(const quorvel::frechet::BandJob &job, const BandScratch scratch, int i0,
                int lastStep, int resultRow, std::uint32_t *codes, bool *ties) {
  // A copy no store can alias: the pointers stay in registers.
  const BandScratch s = scratch;
  using namespace quorvel::frechet;
  using V = typename Simd::V;
  constexpr int W = Simd::kLanes;
  constexpr int B = G * W;
  static_assert(!Codes || B == bandRows(W), "codes are stored for bands of bandRows rows");
  const V inf = Simd::set1(HUGE_VAL);

  V x[G], left[G], diag[G];
  startBand<G>(job.X, job.nX, i0, x, left, diag);
  alignas(64) double past[kPastInMemory<G> ? 2 * B : 1];
  if constexpr (kPastInMemory<G>) {
    for (int k = 0; k < 2 * G; ++k) Simd::store(past + k * W, inf);
  }
  constexpr bool kTies = Codes && C == Cost::squared;
  typename Simd::Mask near = Simd::eq(inf, Simd::set1(0.0));  // none yet

  for (int step = 0; step <= lastStep; ++step) {
    const int t = step % kCostSteps;
    if constexpr (C == Cost::roots) {
      if (t == 0) {
        rootCostsAhead<G>(job, s.costs, step, lastStep, [&](auto g, int at) QUORVEL_INLINE_LAMBDA {
          return bandCosts<G, Cost::squared>(s, x[g], i0, g, at);
        });
      }
    }
    const V above = Simd::set1(s.above[(step + kColumnPad) * W + W - 1]);
    const V lastBefore = left[G - 1];
    double *twoBefore = past + (kPastInMemory<G> ? (step & 1) * B : 0);
    std::uint32_t word = 0;  // the step's codes, as band.h lays them out
    // Downwards, so that left[g - 1] still holds the previous step.
    downward<0, G>([&](auto g) QUORVEL_INLINE_LAMBDA {
      V cost;
      if constexpr (C == Cost::roots) {
        cost = Simd::load(s.costs + t * B + g * W);
      } else {
        cost = bandCosts<G, C>(s, x[g], i0, g, step);
      }
      const int prior = g > 0 ? g - 1 : 0;
      const V up = g > 0 ? left[prior] : Simd::shiftIn(above, lastBefore);
      const V d = kPastInMemory<G> && g > 0 ? Simd::load(twoBefore + prior * W) : diag[g];
      const V best = leastNeighbour(left[g], d, up);
      if constexpr (Codes) {
        // pathFrechet's choice in the caller's terms, ties to the diagonal,
        // then up, then left: the diagonal when it is the least (min returns
        // one of its operands, and no value is NaN), else left when left < up.
        const V callerUp = Transposed ? left[g] : up;
        const V callerLeft = Transposed ? up : left[g];
        // Recorded at once: masks kept for the whole step would push the
        // recurrence's vectors out of the registers.
        recordCodes<Simd>(codes + step * bandCodeWordsPerStep(W), word, g, Simd::sameCost(d, best),
                          Simd::lessCost(callerLeft, callerUp));
        if constexpr (kTies) {
          near = Simd::either(near, nearTie(best, d, left[g], up));
        }
      }
      if (!kPastInMemory<G> || g == 0) diag[g] = up;
      left[g] = accumulated<MaxMode>(best, cost);
      if constexpr (kPastInMemory<G>) Simd::store(twoBefore + g * W, left[g]);
    });
    if constexpr (Codes && W != 8) codes[step] = word;
    // The band's last row, B - 1, is lane W - 1 of the last vector.
    Simd::store(s.above + (step - (B - 1) + kColumnPad) * W, left[G - 1]);
  }
  if constexpr (kTies) *ties = *ties || Simd::bits(near) != 0;
  (void)ties;
  alignas(32) double rows[B];
  upward<0, G>([&](auto g) QUORVEL_INLINE_LAMBDA { Simd::store(rows + g * W, left[g]); });
  return rows[resultRow % G * W + resultRow / G];
}

// ties: as fillBand's, over all bands.
template <bool MaxMode, Cost C, bool Codes, bool Transposed>
double fillBands(const quorvel::frechet::BandJob &job, bool *ties = nullptr) {
  using namespace quorvel::frechet;
  constexpr int B = bandRows(Simd::kLanes);
  constexpr int G = B / Simd::kLanes;
  const BandScratch s = layOut<G>(job);
  const int bands = (job.nX + B - 1) / B;
  double last = 0.0;
  for (int b = 0; b < bands; ++b) {
    // Every band but the last runs until its bottom row is complete.
    const int resultRow = job.nX - 1 - b * B;
    const int lastStep = b + 1 < bands ? job.nY - 1 + B - 1 : job.nY - 1 + resultRow;
    std::uint32_t *codes =
        Codes ? job.codes + static_cast<std::size_t>(b) * bandCodeStride(job.nY, Simd::kLanes)
              : nullptr;
    last = fillBand<G, MaxMode, C, Codes, Transposed>(job, s, b * B, lastStep,
                                                      b + 1 < bands ? 0 : resultRow, codes, ties);
  }
  return C == Cost::squared ? std::pow(last, 0.5) : last;
}

// The cost a fill of each mode and cost takes. In max mode every
// accumulated cost is one of the point costs, chosen by min and max. Where
// pow(s, 0.5) is monotone in s (QUORVEL_POW_MONOTONE in roots.h), min and max
// commute with it and one pow at the end gives the bits of a pow per cell
// (Cost::squared).
template <bool MaxMode, bool ValuesOnly>
constexpr Cost costOf() {
  if (ValuesOnly) return Cost::values;
#if defined(QUORVEL_POW_MONOTONE)
  if (MaxMode) return Cost::squared;
#endif
  return Cost::roots;
}

// Without codes the two orientations compute the same bits.
template <bool MaxMode, bool ValuesOnly>
struct DistanceBands {
  static double run(const quorvel::frechet::BandJob &job) {
    return fillBands<MaxMode, costOf<MaxMode, ValuesOnly>(), false, false>(job);
  }
};

// With the codes of the caller's directions. These compare values: distinct
// squares order as their roots do unless pow rounds both to one double,
// which needs the two within 2^-48 of each other (nearTie). The path fills
// with squares, and only where such a pair was compared fills again with a
// root per cell.
template <bool Transposed>
struct PathBands {
  template <bool MaxMode, bool ValuesOnly>
  struct Fill {
    static double run(const quorvel::frechet::BandJob &job) {
      constexpr Cost C = costOf<MaxMode, ValuesOnly>();
      if constexpr (C == Cost::squared) {
        bool ties = false;
        const double value = fillBands<MaxMode, C, true, Transposed>(job, &ties);
        if (!ties) return value;
        return fillBands<MaxMode, Cost::roots, true, Transposed>(job);
      } else {
        return fillBands<MaxMode, C, true, Transposed>(job);
      }
    }
  };
};

// Fill<MaxMode, ValuesOnly>::run for each mode and cost.
template <template <bool, bool> class Fill>
constexpr quorvel::frechet::BandFills byModeAndCost() {
  return {{{Fill<false, false>::run, Fill<false, true>::run},
           {Fill<true, false>::run, Fill<true, true>::run}}};
}
