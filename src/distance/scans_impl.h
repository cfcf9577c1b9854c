// The order-free passes of distance, written once for every instruction set
// (included by targets/*.cpp with Simd defined).

// |a - b| is a NaN exactly when a or b is a NaN or both are the same
// infinity, the pairs the maximum leaves out; max(d, m) keeps m for a NaN d.
inline double largestAbsDifference(const double *a, const double *b, int n) {
  using V = typename Simd::V;
  constexpr int W = Simd::kLanes;
  V m0 = Simd::set1(-DBL_MAX), m1 = m0, m2 = m0, m3 = m0;
  int k = 0;
  for (; k + 4 * W <= n; k += 4 * W) {
    m0 = Simd::max(Simd::abs(Simd::sub(Simd::load(a + k), Simd::load(b + k))), m0);
    m1 = Simd::max(Simd::abs(Simd::sub(Simd::load(a + k + W), Simd::load(b + k + W))), m1);
    m2 = Simd::max(Simd::abs(Simd::sub(Simd::load(a + k + 2 * W), Simd::load(b + k + 2 * W))), m2);
    m3 = Simd::max(Simd::abs(Simd::sub(Simd::load(a + k + 3 * W), Simd::load(b + k + 3 * W))), m3);
  }
  const V m = Simd::max(Simd::max(m0, m1), Simd::max(m2, m3));
  double largest = -DBL_MAX;
  for (int lane = 0; lane < W; ++lane) {
    const double d = Simd::lane(m, lane);
    largest = d > largest ? d : largest;
  }
  for (; k < n; ++k) {
    const double d = std::fabs(a[k] - b[k]);
    largest = d > largest ? d : largest;
  }
  return largest;
}

// Finite: |x| <= DBL_MAX, which is false for NaN and both infinities.
inline quorvel::distance::BinaryCounts binaryCounts(const double *a, const double *b, int n) {
  using V = typename Simd::V;
  constexpr int W = Simd::kLanes;
  const V zero = Simd::set1(0.0), largest = Simd::set1(DBL_MAX);
  typename Simd::Counts total = Simd::noCounts(), mismatch = Simd::noCounts();
  int k = 0;
  for (; k + W <= n; k += W) {
    const V x = Simd::load(a + k), y = Simd::load(b + k);
    const typename Simd::Mask finite = Simd::both(Simd::le(Simd::abs(x), largest), Simd::le(Simd::abs(y), largest));
    const typename Simd::Mask xZero = Simd::eq(x, zero), yZero = Simd::eq(y, zero);
    const typename Simd::Mask used = Simd::firstNotSecond(finite, Simd::both(xZero, yZero));
    total = Simd::count(total, used);
    mismatch = Simd::count(mismatch, Simd::both(used, Simd::either(xZero, yZero)));
  }
  quorvel::distance::BinaryCounts counts{Simd::total(total), Simd::total(mismatch)};
  for (; k < n; ++k) {
    const bool finite = std::fabs(a[k]) <= DBL_MAX && std::fabs(b[k]) <= DBL_MAX;
    const bool used = finite && !(a[k] == 0.0 && b[k] == 0.0);
    counts.total += used;
    counts.mismatch += used && (a[k] == 0.0 || b[k] == 0.0);
  }
  return counts;
}

// Canberra: the terms are independent and computed a vector at a time; only
// their sum is serial, one term at a time in index order. A dropped term
// (a NaN: an infinity, or a NaN value, which is also counted missing) adds
// 0.0, which leaves the sum exactly as skipping it: the sum starts at +0.0
// and every term is >= 0.
inline quorvel::distance::CanberraSum canberraSum(const double *a, const double *b, int n) {
  using V = typename Simd::V;
  constexpr int W = Simd::kLanes;
  const V zero = Simd::set1(0.0), one = Simd::set1(1.0);
  typename Simd::Counts missing = Simd::noCounts();
  double sum = 0.0;
  int k = 0;
  for (; k + W <= n; k += W) {
    const V x = Simd::load(a + k), y = Simd::load(b + k);
    missing = Simd::count(missing, Simd::either(Simd::isNaN(x), Simd::isNaN(y)));
    const V q = Simd::add(Simd::abs(x), Simd::abs(y));
    const V t = Simd::select(Simd::eq(q, zero), one, Simd::div(Simd::abs(Simd::sub(x, y)), q));
    const V term = Simd::select(Simd::isNaN(t), zero, t);
    for (int lane = 0; lane < W; ++lane) sum += Simd::lane(term, lane);
  }
  quorvel::distance::CanberraSum out{sum, Simd::total(missing)};
  for (; k < n; ++k) {
    if (std::isnan(a[k]) || std::isnan(b[k])) {
      ++out.missing;
      continue;
    }
    const double q = std::fabs(a[k]) + std::fabs(b[k]);
    const double term = q == 0.0 ? 1.0 : std::fabs(a[k] - b[k]) / q;
    out.sum += std::isnan(term) ? 0.0 : term;
  }
  return out;
}
