// A pow that rounds otherwise than the math library's, as another math
// library preloaded in front of it may: pow(x, 0.5) of a positive finite x is
// the correctly rounded root moved one double toward zero, exact roots
// included (pow(1, 0.5) is 1 - 2^-53); every other call is the math
// library's. A test build's shared library, preloaded by ctest
// (test_frechet_interposed_pow).
#include <dlfcn.h>

#include <cmath>

extern "C" double pow(double x, double y) {
  if (y == 0.5 && x > 0 && x < HUGE_VAL) return std::nextafter(std::sqrt(x), 0.0);
  using Pow = double (*)(double, double);
  return reinterpret_cast<Pow>(dlsym(RTLD_NEXT, "pow"))(x, y);
}
