// Whether inputs are all finite, or at least give no NaN cost, a vector at a
// time, written once: included by targets/*.cpp inside a namespace of their
// own, with Simd defined for their instruction set (simd-inl.h). The bands
// take such inputs alone, and the small grids test theirs before they start.

// x - x is +0 for a finite x and NaN for NaN and infinities, and a NaN stays
// in a sum: `sum` plus x - x for every x of t[0 .. n - 1], +0 in every lane
// when all of them are finite.
QUORVEL_INLINE typename Simd::V finiteSum(typename Simd::V sum, const double *t, int n) {
  using V = typename Simd::V;
  constexpr int W = Simd::kLanes;
  if (n < W) {
    for (int k = 0; k < n; ++k) sum = Simd::add(sum, Simd::set1(t[k] - t[k]));
    return sum;
  }
  V other = Simd::set1(0.0);  // two sums, so that long sides do not wait on one chain
  int k = 0;
  for (; k + 2 * W <= n; k += 2 * W) {
    const V a = Simd::load(t + k), b = Simd::load(t + k + W);
    sum = Simd::add(sum, Simd::sub(a, a));
    other = Simd::add(other, Simd::sub(b, b));
  }
  if (k + W <= n) {
    const V a = Simd::load(t + k);
    sum = Simd::add(sum, Simd::sub(a, a));
    k += W;
  }
  if (k < n) {
    const V a = Simd::load(t + n - W);  // the last W values, some of them again
    other = Simd::add(other, Simd::sub(a, a));
  }
  return Simd::add(sum, other);
}

// True when every value of X and Y is finite.
QUORVEL_INLINE bool allFinite(const double *X, int nX, const double *Y, int nY) {
  const typename Simd::V sum = finiteSum(finiteSum(Simd::set1(0.0), X, nX), Y, nY);
  return Simd::bits(Simd::eq(sum, Simd::set1(0.0))) == (1u << Simd::kLanes) - 1;
}

// The kinds of non-finite values in t[0 .. n - 1]: bit 0 a NaN, bit 1 +Inf,
// bit 2 -Inf. The inputs' rare path: after allFinite has failed.
inline unsigned nonFiniteKinds(const double *t, int n) {
  using V = typename Simd::V;
  constexpr int W = Simd::kLanes;
  const V inf = Simd::set1(HUGE_VAL), minusInf = Simd::set1(-HUGE_VAL);
  constexpr unsigned all = (1u << W) - 1;
  unsigned numbers = all, plus = 0, minus = 0;
  const auto look = [&](V v) QUORVEL_INLINE_LAMBDA {
    numbers &= Simd::bits(Simd::eq(v, v));
    plus |= Simd::bits(Simd::eq(v, inf));
    minus |= Simd::bits(Simd::eq(v, minusInf));
  };
  if (n < W) {
    for (int k = 0; k < n; ++k) look(Simd::set1(t[k]));
  } else {
    for (int k = 0; k + W <= n; k += W) look(Simd::load(t + k));
    if (n % W) look(Simd::load(t + n - W));  // the last W values, some of them again
  }
  return (numbers != all ? 1u : 0u) | (plus ? 2u : 0u) | (minus ? 4u : 0u);
}

// True when no difference of a value of X and a value of Y is NaN: neither
// holds a NaN, and no infinity of one sign is in both. Every cost is then in
// [+0, +Inf], as finite values whose differences overflow give, and so are
// the accumulated costs: the distance's fills give the line sweep's bits.
// (A path needs finite values: a cell at +Inf would tie with the bands' +Inf
// borders, and take them for its neighbours.)
QUORVEL_INLINE bool costsAreNumbers(const double *X, int nX, const double *Y, int nY) {
  if (allFinite(X, nX, Y, nY)) return true;
  const unsigned x = nonFiniteKinds(X, nX), y = nonFiniteKinds(Y, nY);
  return !((x | y) & 1u) && !(x & y & 6u);
}
