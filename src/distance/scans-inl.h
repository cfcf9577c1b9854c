// The passes of distance that run a vector at a time, written once for every
// instruction set (included by targets/*.cpp with Simd defined).

using Vec = Simd::V;
using VecMask = Simd::Mask;

// The missing-value rules of missing.h for a vector of pairs: all ones in
// the lanes whose pair the rule uses. Finite: |x| <= DBL_MAX, false
// for NaN and both infinities.
inline VecMask bothFiniteLanes(Vec x, Vec y) {
  const Vec largest = Simd::set1(DBL_MAX);
  return Simd::both(Simd::le(Simd::abs(x), largest), Simd::le(Simd::abs(y), largest));
}
inline VecMask neitherNaNLanes(Vec x, Vec y) {
  return Simd::notMask(Simd::either(Simd::isNaN(x), Simd::isNaN(y)));
}
using quorvel::distance::bothFinite;  // the rules for one pair
using quorvel::distance::neitherNaN;

// Maximum: pairs that fail neitherNaN are left out, and so are pairs of the
// same infinity: exactly the pairs whose |a - b| is a NaN. The vector loop
// relies on that, as max(d, m) keeps m for a NaN d.
inline double largestAbsDifference(const double *a, const double *b, int n) {
  constexpr int W = Simd::kLanes;
  Vec m0 = Simd::set1(-DBL_MAX), m1 = m0, m2 = m0, m3 = m0;
  int k = 0;
  for (; n - k >= 4 * W; k += 4 * W) {
    m0 = Simd::max(Simd::abs(Simd::sub(Simd::load(a + k), Simd::load(b + k))), m0);
    m1 = Simd::max(Simd::abs(Simd::sub(Simd::load(a + k + W), Simd::load(b + k + W))), m1);
    m2 = Simd::max(Simd::abs(Simd::sub(Simd::load(a + k + 2 * W), Simd::load(b + k + 2 * W))), m2);
    m3 = Simd::max(Simd::abs(Simd::sub(Simd::load(a + k + 3 * W), Simd::load(b + k + 3 * W))), m3);
  }
  const Vec m = Simd::max(Simd::max(m0, m1), Simd::max(m2, m3));
  double largest = -DBL_MAX;
  for (int lane = 0; lane < W; ++lane) {
    const double d = Simd::lane(m, lane);
    largest = d > largest ? d : largest;
  }
  for (; k < n; ++k) {
    if (!neitherNaN(a[k], b[k])) continue;
    const double d = std::fabs(a[k] - b[k]);
    largest = d > largest ? d : largest;  // false for the NaN of equal infinities
  }
  return largest;
}

// Binary: pairs of finite values that are not both zero, and those of them
// with exactly one zero.
inline quorvel::distance::BinaryCounts binaryCounts(const double *a, const double *b, int n) {
  constexpr int W = Simd::kLanes;
  const Vec zero = Simd::set1(0.0);
  typename Simd::Counts total = Simd::noCounts(), mismatch = Simd::noCounts();
  int k = 0;
  for (; n - k >= W; k += W) {
    const Vec x = Simd::load(a + k), y = Simd::load(b + k);
    const VecMask finite = bothFiniteLanes(x, y);
    const VecMask xZero = Simd::eq(x, zero), yZero = Simd::eq(y, zero);
    const VecMask used = Simd::firstNotSecond(finite, Simd::both(xZero, yZero));
    total = Simd::count(total, used);
    mismatch = Simd::count(mismatch, Simd::both(used, Simd::either(xZero, yZero)));
  }
  quorvel::distance::BinaryCounts counts{Simd::total(total), Simd::total(mismatch)};
  for (; k < n; ++k) {
    const bool used = bothFinite(a[k], b[k]) && !(a[k] == 0.0 && b[k] == 0.0);
    counts.total += used;
    counts.mismatch += used && (a[k] == 0.0 || b[k] == 0.0);
  }
  return counts;
}

// The summing methods: terms are independent and computed a vector at a
// time; only the sum is serial, one term at a time in index order. A left-out
// pair adds 0.0, which leaves the sum exactly as skipping it: the sum starts
// at +0.0 and every term is >= 0 or a NaN.
template <class Term>
inline quorvel::distance::SumAndMissing sumTerms(const double *a, const double *b, int n) {
  constexpr int W = Simd::kLanes;
  typename Simd::Counts missing = Simd::noCounts();
  double sum = 0.0;
  int k = 0;
  for (; n - k >= W; k += W) {
    VecMask left;
    const Vec term = Term::vector(Simd::load(a + k), Simd::load(b + k), &left);
    missing = Simd::count(missing, left);
    sum = Simd::addLanes(sum, term);
  }
  quorvel::distance::SumAndMissing out{sum, Simd::total(missing)};
  for (; k < n; ++k) {
    bool left;
    const double term = Term::scalar(a[k], b[k], &left);
    out.missing += left;
    out.sum += term;
  }
  return out;
}

struct SquareTerm {
  static Vec vector(Vec x, Vec y, VecMask *missing) {
    const VecMask finite = bothFiniteLanes(x, y);
    const Vec d = Simd::sub(x, y);
    *missing = Simd::notMask(finite);
    return Simd::select(finite, Simd::rounded(Simd::mul(d, d)), Simd::set1(0.0));
  }
  static double scalar(double x, double y, bool *missing) {
    *missing = !bothFinite(x, y);
    const double d = x - y;
    return *missing ? 0.0 : quorvel::rounded(d * d);
  }
};

struct AbsTerm {
  static Vec vector(Vec x, Vec y, VecMask *missing) {
    const VecMask finite = bothFiniteLanes(x, y);
    *missing = Simd::notMask(finite);
    return Simd::select(finite, Simd::abs(Simd::sub(x, y)), Simd::set1(0.0));
  }
  static double scalar(double x, double y, bool *missing) {
    *missing = !bothFinite(x, y);
    return *missing ? 0.0 : std::fabs(x - y);
  }
};

// A pair with a NaN is missing; otherwise a pair of zeros is a term of 1.0,
// and a NaN term (an infinity, or a difference that overflows) is dropped
// without counting. A missing pair's term is a NaN too, so both drop alike.
struct CanberraTerm {
  static Vec vector(Vec x, Vec y, VecMask *missing) {
    const Vec zero = Simd::set1(0.0);
    *missing = Simd::notMask(neitherNaNLanes(x, y));
    const Vec q = Simd::add(Simd::abs(x), Simd::abs(y));
    const Vec t =
        Simd::select(Simd::eq(q, zero), Simd::set1(1.0), Simd::div(Simd::abs(Simd::sub(x, y)), q));
    return Simd::select(Simd::isNaN(t), zero, t);
  }
  static double scalar(double x, double y, bool *missing) {
    *missing = !neitherNaN(x, y);
    if (*missing) return 0.0;
    const double q = std::fabs(x) + std::fabs(y);
    const double t = q == 0.0 ? 1.0 : std::fabs(x - y) / q;
    return std::isnan(t) ? 0.0 : t;
  }
};

inline quorvel::distance::SumAndMissing squaresSum(const double *a, const double *b, int n) {
  return sumTerms<SquareTerm>(a, b, n);
}
inline quorvel::distance::SumAndMissing absSum(const double *a, const double *b, int n) {
  return sumTerms<AbsTerm>(a, b, n);
}
inline quorvel::distance::SumAndMissing canberraSum(const double *a, const double *b, int n) {
  return sumTerms<CanberraTerm>(a, b, n);
}
