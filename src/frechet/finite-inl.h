// Whether inputs are all finite, a vector at a time, written once: included
// by targets/*.cpp inside a namespace of their own, with Simd defined for
// their instruction set (simd-inl.h). The bands take finite inputs alone, and
// the small grids test theirs before they start.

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
