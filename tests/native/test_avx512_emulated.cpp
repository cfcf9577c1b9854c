// The plain C++ AVX-512 of the emulated build (support/avx512_emulated.h)
// against the instructions themselves, where the CPU has them: every
// intrinsic the kernels use, on vectors of awkward values (signed zeros,
// subnormals, infinities, quiet and signalling NaNs with payloads of either
// sign) and random bits, under every mask, compared lane by lane as bits.
#include <immintrin.h>

#define AVX512_EMULATED_KEEP_NAMESPACE
#include "support/avx512_emulated.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/doubles.h"

namespace {

using namespace testing_support;
namespace e = avx512_emulated;

// Each named set has to be present, as the comparisons run instructions from several of them; with
// one missing, the tests skip.
bool cpuHasAvx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("fma");
}

// A macro, because GTEST_SKIP returns from the function it stands in: placed in a helper, it would
// leave only the helper and the test body would go on to run AVX-512 instructions.
#define SKIP_WITHOUT_AVX512() \
  if (!cpuHasAvx512()) GTEST_SKIP() << "no AVX-512 (F, DQ, BW, VL) and FMA to compare with"

// Built on each call, since R_NaReal holds R's value only once R has started. The near neighbours
// matter to getexp: 4.0 has exponent 2, the double just below it exponent 1.
std::vector<double> awkwardValues() {
  return {0.0,
          -0.0,
          1.0,
          -1.5,
          0.1,
          1e308,
          -1e308,
          DBL_MAX,
          DBL_MIN,
          subnormal(),
          -subnormal(),
          inf(),
          -inf(),
          nan(),
          -nan(),
          R_NaReal,
          nanWithPayload(0x5555),
          fromBits(0x7ff0000000000001ull),  // signalling
          fromBits(0xfff4000000000abcull),
          4.0,
          std::nextafter(4.0, 0.0),
          2.0};
}

// Vectors whose lanes pair every awkward value with every other (a against
// b lane by lane), then random bits and random numbers.
struct Operands {
  // The three lists run in parallel: vector k of each holds exactly eight lanes, and lane i of a,
  // b and c goes into the same operation.
  std::vector<std::vector<double>> a, b, c;
};
// The 22 awkward values give 22 * 22 = 484 pairs, and 4000 random ones make 4484. Cut into eights,
// that is 560 vectors. The same seed gives the same operands, so a vector number in a failure
// message can be found again.
Operands operands(std::uint64_t seed) {
  const std::vector<double> v = awkwardValues();
  std::vector<double> as, bs;
  for (double x : v) {
    for (double y : v) {
      as.push_back(x);
      bs.push_back(y);
    }
  }
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> number(0.0, 100.0);
  for (int k = 0; k < 4000; ++k) {
    // The moduli 2 and 3 mix the kinds of operand: k = 0 pairs two ordinary numbers, k = 1 two
    // random bit patterns, k = 2 a number with a pattern, k = 3 a pattern with a number.
    as.push_back(k % 2 ? fromBits(rng()) : number(rng));
    bs.push_back(k % 3 ? fromBits(rng()) : number(rng));
  }
  Operands out;
  // Whole vectors only: the bound keeps k + 8 within the list, so the last 4 of the 4484 pairs are
  // left out.
  for (size_t k = 0; k + 8 <= as.size(); k += 8) {
    out.a.emplace_back(as.begin() + k, as.begin() + k + 8);
    out.b.emplace_back(bs.begin() + k, bs.begin() + k + 8);
    // The third operand: the values again in another order.
    out.c.emplace_back(bs.rbegin() + k, bs.rbegin() + k + 8);
  }
  return out;
}

// Bit i of a mask governs lane i. The fixed masks select no lane, all lanes, the lowest, the
// highest, and the even or the odd lanes; four random ones follow.
std::vector<unsigned> someMasks(std::mt19937_64 &rng) {
  std::vector<unsigned> masks = {0x00, 0xff, 0x01, 0x80, 0x55, 0xaa};
  for (int k = 0; k < 4; ++k) masks.push_back(static_cast<unsigned>(rng() & 0xff));
  return masks;
}

// Both this and real() read eight doubles from the same storage, so lanes must hold at least
// eight. The unaligned load is needed because a vector<double> does not promise 64-byte alignment.
e::__m512d emulated(const std::vector<double> &lanes) { return e::_mm512_loadu_pd(lanes.data()); }
e::__m512i emulatedInts(const std::vector<double> &lanes) {
  return e::_mm512_castpd_si512(emulated(lanes));
}

::testing::AssertionResult sameLanes(const void *expected, const void *actual, int bytes) {
  // memcmp decides, not ==, which would take 0.0 and -0.0 as equal and a NaN as different from
  // itself.
  if (std::memcmp(expected, actual, bytes) == 0) return ::testing::AssertionSuccess();
  const auto *x = static_cast<const std::uint64_t *>(expected);
  const auto *y = static_cast<const std::uint64_t *>(actual);
  auto failure = ::testing::AssertionFailure();
  // Only the message is built here, in steps of 8 bytes. For vectors of 32-bit integers, one
  // "lane" in it is therefore two neighbouring integers, readable from the hexadecimal bits.
  for (int i = 0; i < bytes / 8; ++i) {
    if (x[i] != y[i])
      failure << "lane " << i << ": " << describe(fromBits(x[i])) << " by the CPU, "
              << describe(fromBits(y[i])) << " emulated; ";
  }
  return failure;
}

#pragma GCC push_options
#pragma GCC target("avx2,fma,avx512f,avx512dq,avx512bw,avx512vl")

// From the push above to the pop below, functions are compiled with AVX-512 enabled, whatever the
// flags of the build. They may be called only after SKIP_WITHOUT_AVX512; the tests stay outside,
// so that the check itself runs on a CPU without these instructions.
__m512d real(const std::vector<double> &lanes) { return _mm512_loadu_pd(lanes.data()); }
__m512i realInts(const std::vector<double> &lanes) { return _mm512_castpd_si512(real(lanes)); }

// The instruction itself, operands in this order (the compiler may swap those of a commutative
// intrinsic, which shows only with two NaNs).
__m512d realAdd(__m512d a, __m512d b) {
  __m512d r;
  // AT&T syntax puts the destination last and the first source just before it, so a is the first
  // source. With two NaNs the instruction returns the first source's, quieted; swapping %1 and %2
  // would return b's payload.
  __asm__("vaddpd %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
  return r;
}
__m512d realMul(__m512d a, __m512d b) {
  __m512d r;
  __asm__("vmulpd %2, %1, %0" : "=v"(r) : "v"(a), "v"(b));
  return r;
}

// The values are held in locals because sameLanes needs their addresses. Despite its name, the
// macro asserts: a mismatch returns from the enclosing function, which must return void. The
// argument what stays without parentheses so that "add" << at continues the stream.
#define EXPECT_SAME_VECTOR(realValue, emulatedValue, what) \
  do {                                                     \
    const auto r_ = (realValue);                           \
    const auto e_ = (emulatedValue);                       \
    static_assert(sizeof r_ == sizeof e_, "same width");   \
    ASSERT_TRUE(sameLanes(&r_, &e_, sizeof r_)) << what;   \
  } while (0)

void compareArithmetic() {
  std::mt19937_64 rng(testSeed() + 1);
  // Masks and operands take different offsets from the one seed, so their random streams differ
  // while QUORVEL_SEED still replays both.
  const Operands o = operands(testSeed() + 2);
  const std::vector<unsigned> masks = someMasks(rng);
  for (size_t k = 0; k < o.a.size(); ++k) {
    const __m512d ra = real(o.a[k]), rb = real(o.b[k]), rc = real(o.c[k]);
    const e::__m512d ea = emulated(o.a[k]), eb = emulated(o.b[k]), ec = emulated(o.c[k]);
    const std::string at = " vector " + std::to_string(k);
    EXPECT_SAME_VECTOR(realAdd(ra, rb), e::_mm512_add_pd(ea, eb), "add" << at);
    EXPECT_SAME_VECTOR(_mm512_sub_pd(ra, rb), e::_mm512_sub_pd(ea, eb), "sub" << at);
    EXPECT_SAME_VECTOR(realMul(ra, rb), e::_mm512_mul_pd(ea, eb), "mul" << at);
    EXPECT_SAME_VECTOR(_mm512_div_pd(ra, rb), e::_mm512_div_pd(ea, eb), "div" << at);
    EXPECT_SAME_VECTOR(_mm512_abs_pd(ra), e::_mm512_abs_pd(ea), "abs" << at);
    // A NaN into the fused multiply-add gives the NaN of the form the
    // compiler picked: numbers alone (infinities and overflow included).
    bool numbers = true;
    // One NaN in any lane of the three operands rules out fnmadd for the whole vector. NaNs the
    // operation makes itself, as from infinity times zero, are still compared.
    for (int i = 0; i < 8; ++i) {
      numbers =
          numbers && !std::isnan(o.a[k][i]) && !std::isnan(o.b[k][i]) && !std::isnan(o.c[k][i]);
    }
    if (numbers)
      EXPECT_SAME_VECTOR(_mm512_fnmadd_pd(ra, rb, rc), e::_mm512_fnmadd_pd(ea, eb, ec),
                         "fnmadd" << at);
    for (const unsigned mask : masks) {
      const __mmask8 km = static_cast<__mmask8>(mask);
      const std::string atMask = at + " mask " + std::to_string(mask);
      // In the masked operations rc fills the lanes whose bit is clear. Operand order counts: min
      // and max return the second source when either is NaN or both are zeros, so min(0.0, -0.0)
      // is -0.0 but min(-0.0, 0.0) is 0.0.
      EXPECT_SAME_VECTOR(_mm512_mask_min_pd(rc, km, ra, rb), e::_mm512_mask_min_pd(ec, km, ea, eb),
                         "min" << atMask);
      EXPECT_SAME_VECTOR(_mm512_mask_max_pd(rc, km, ra, rb), e::_mm512_mask_max_pd(ec, km, ea, eb),
                         "max" << atMask);
      EXPECT_SAME_VECTOR(_mm512_mask_sqrt_pd(rc, km, ra), e::_mm512_mask_sqrt_pd(ec, km, ea),
                         "sqrt" << atMask);
      EXPECT_SAME_VECTOR(_mm512_mask_getexp_pd(rc, km, ra), e::_mm512_mask_getexp_pd(ec, km, ea),
                         "getexp" << atMask);
      // Blend has no separate fill operand: a clear bit takes the lane of ra, a set bit that of
      // rb.
      EXPECT_SAME_VECTOR(_mm512_mask_blend_pd(km, ra, rb), e::_mm512_mask_blend_pd(km, ea, eb),
                         "blend" << atMask);
    }
  }
}

// Every compare predicate, each an immediate of the instruction.
template <int... predicate>
void comparePredicates(std::integer_sequence<int, predicate...>) {
  std::mt19937_64 rng(testSeed() + 3);
  const Operands o = operands(testSeed() + 4);
  const std::vector<unsigned> masks = someMasks(rng);
  for (size_t k = 0; k < o.a.size(); ++k) {
    const __m512d ra = real(o.a[k]), rb = real(o.b[k]);
    const e::__m512d ea = emulated(o.a[k]), eb = emulated(o.b[k]);
    for (const unsigned m : masks) {
      const __mmask8 km = static_cast<__mmask8>(m);
      // The predicate arrives as a type, not a value, because the intrinsic needs a compile-time
      // constant. An assertion that fails leaves only this lambda, so the remaining predicates
      // still run.
      const auto check = [&](auto p) {
        constexpr int imm = decltype(p)::value;
        ASSERT_EQ(_mm512_mask_cmp_pd_mask(km, ra, rb, imm),
                  e::_mm512_mask_cmp_pd_mask(km, ea, eb, imm))
            << "predicate " << imm << " vector " << k << " mask " << m;
      };
      (check(std::integral_constant<int, predicate>{}), ...);
    }
  }
}

// The lanes are the bits of the same doubles read as 64-bit integers, so awkward values become
// edge cases of integer order.
template <int... shift>
void compareIntegers(std::integer_sequence<int, shift...>) {
  std::mt19937_64 rng(testSeed() + 5);
  const Operands o = operands(testSeed() + 6);
  const std::vector<unsigned> masks = someMasks(rng);
  for (size_t k = 0; k < o.a.size(); ++k) {
    const __m512i ra = realInts(o.a[k]), rb = realInts(o.b[k]), rc = realInts(o.c[k]);
    const e::__m512i ea = emulatedInts(o.a[k]), eb = emulatedInts(o.b[k]),
                     ec = emulatedInts(o.c[k]);
    const std::string at = " vector " + std::to_string(k);
    EXPECT_SAME_VECTOR(_mm512_sub_epi64(ra, rb), e::_mm512_sub_epi64(ea, eb), "sub_epi64" << at);
    ASSERT_EQ(_mm512_cmpeq_epi64_mask(ra, rb), e::_mm512_cmpeq_epi64_mask(ea, eb)) << k;
    // Compared with itself, every lane is equal, NaN patterns too, since the comparison is of
    // integers.
    ASSERT_EQ(_mm512_cmpeq_epi64_mask(ra, ra), e::_mm512_cmpeq_epi64_mask(ea, ea)) << k;
    // Signed and unsigned order part where the top bit is set: the bits of -0.0 are the smallest
    // signed integer, thus less than those of 0.0 here, yet greater in the unsigned comparison
    // below.
    ASSERT_EQ(_mm512_cmplt_epi64_mask(ra, rb), e::_mm512_cmplt_epi64_mask(ea, eb)) << k;
    ASSERT_EQ(_mm512_cmpge_epu64_mask(ra, rb), e::_mm512_cmpge_epu64_mask(ea, eb)) << k;
    for (const unsigned mask : masks) {
      const __mmask8 km = static_cast<__mmask8>(mask);
      const std::string atMask = at + " mask " + std::to_string(mask);
      EXPECT_SAME_VECTOR(_mm512_mask_add_epi64(rc, km, ra, rb),
                         e::_mm512_mask_add_epi64(ec, km, ea, eb), "add_epi64" << atMask);
      ASSERT_EQ(_mm512_mask_test_epi64_mask(km, ra, rb), e::_mm512_mask_test_epi64_mask(km, ea, eb))
          << atMask;
      const auto align = [&](auto s) {
        constexpr int imm = decltype(s)::value;
        // The lanes of ra are set above those of rb and the sixteen shifted down by imm: a shift
        // of 3 gives lanes 3 to 7 of rb, then 0 to 2 of ra. Shift 0 is rb itself.
        EXPECT_SAME_VECTOR(_mm512_mask_alignr_epi64(rc, km, ra, rb, imm),
                           e::_mm512_mask_alignr_epi64(ec, km, ea, eb, imm),
                           "alignr " << imm << atMask);
      };
      (align(std::integral_constant<int, shift>{}), ...);
    }
  }
}

// The masked load and store touch only their lanes: both run between guard
// values, the load at the end of an array; then the compress of 32-bit lanes.
void compareMemoryAndCompress() {
  const std::vector<double> values = {1.5, -0.0, inf(), nan(), 7.0, subnormal(), -2.0, 3.0};
  const double guard = nanWithPayload(0xbad);
  // With eight lanes, all 256 masks can be tried instead of a sample.
  for (unsigned m = 0; m < 256; ++m) {
    const __mmask8 km = static_cast<__mmask8>(m);
    const std::string at = " mask " + std::to_string(m);
    std::vector<double> tail(values.begin(), values.begin() + 8);
    EXPECT_SAME_VECTOR(_mm512_maskz_loadu_pd(km, tail.data()),
                       e::_mm512_maskz_loadu_pd(km, tail.data()), "maskz_loadu" << at);
    // Ten cells with the store starting at cell 1 leave cells 0 and 9 as guards. Lanes not
    // selected must keep the guard too, and the 80 bytes compared below cover all ten.
    std::vector<double> r(10, guard), em(10, guard);
    _mm512_mask_storeu_pd(r.data() + 1, km, real(values));
    e::_mm512_mask_storeu_pd(em.data() + 1, km, emulated(values));
    ASSERT_TRUE(sameLanes(r.data(), em.data(), 80)) << "mask_storeu mask " << m;
    const __m256i ints = _mm256_setr_epi32(0, -1, 2, 1 << 30, 4, 5, -6, 7);
    const e::__m256i eInts = e::_mm256_setr_epi32(0, -1, 2, 1 << 30, 4, 5, -6, 7);
    // Selected integers move down to the lowest lanes in order and the rest become zero: mask 0x0a
    // picks lanes 1 and 3, giving -1, 1 << 30, then six zeros.
    EXPECT_SAME_VECTOR(_mm256_maskz_compress_epi32(km, ints),
                       e::_mm256_maskz_compress_epi32(km, eInts), "compress" << at);
    // Adding INT32_MAX makes some lanes wrap: 2 + 2147483647 becomes -2147483647, which the
    // emulation must match.
    EXPECT_SAME_VECTOR(_mm256_add_epi32(ints, _mm256_set1_epi32(INT32_MAX)),
                       e::_mm256_add_epi32(eInts, e::_mm256_set1_epi32(INT32_MAX)),
                       "add_epi32" << at);
  }
}

#pragma GCC pop_options

TEST(Avx512Emulated, ArithmeticMinMaxSqrtGetexpAndBlendAsTheCpu) {
  SKIP_WITHOUT_AVX512();
  compareArithmetic();
}

TEST(Avx512Emulated, EveryComparePredicateAsTheCpu) {
  SKIP_WITHOUT_AVX512();
  // The predicate is a five-bit immediate, hence 0 to 31.
  comparePredicates(std::make_integer_sequence<int, 32>{});
}

TEST(Avx512Emulated, IntegerLanesAndAlignmentAsTheCpu) {
  SKIP_WITHOUT_AVX512();
  compareIntegers(std::make_integer_sequence<int, 8>{});
}

TEST(Avx512Emulated, MaskedLoadStoreAndCompressAsTheCpu) {
  SKIP_WITHOUT_AVX512();
  compareMemoryAndCompress();
}

}  // namespace
