// A stand-in for R.dll under wine, where no R runs: the variables and
// numeric functions the module and its tests use, as R defines them. Like
// R's own, the variables hold R's values only once start-up has run
// (Rstandin_InitArithmetic, called by the test main).
#define R_DLL_BUILD  // define R's variables here instead of importing them
#include <R_ext/Arith.h>
#include <Rmath.h>

#include <climits>
#include <cmath>
#include <cstdint>

extern "C" {

double R_NaReal;
int R_NaInt;
double R_PosInf;

// R's NA is the NaN with 0x7ff00000 in its high word and 1954 in its low
// word (a signalling NaN, kept as is through SSE registers).
static double valueOfNA() {
  volatile union {
    double value;
    std::uint32_t word[2];  // little-endian: low word first
  } x;
  x.word[1] = 0x7ff00000;
  x.word[0] = 1954;
  return x.value;
}

__declspec(dllexport) void Rstandin_InitArithmetic() {
  R_NaInt = INT_MIN;
  R_NaReal = valueOfNA();
  volatile double zero = 0.0;
  R_PosInf = 1.0 / zero;
}

int R_IsNA(double x) {
  if (std::isnan(x)) {
    volatile union {
      double value;
      std::uint32_t word[2];
    } y;
    y.value = x;
    return y.word[0] == 1954;
  }
  return 0;
}

int R_finite(double x) { return std::isfinite(x); }

double Rf_fmin2(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  return (x < y) ? x : y;
}

double Rf_fmax2(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  return (x < y) ? y : x;
}

}  // extern "C"
