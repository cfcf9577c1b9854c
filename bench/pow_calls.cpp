// How many pow calls the module makes a cell with the time-and-value cost:
// pow is interposed here, counting each call before it passes it on to the
// C library's. (A program of its own, so that no timed benchmark pays for
// the count.)
#include <dlfcn.h>

#include <cstdio>
#include <vector>

#include "bench_data.h"
#include "quorvel.h"

namespace {
long long powCalls = 0;
}

extern "C" double pow(double x, double y) {
  using Pow = double (*)(double, double);
  static const Pow next = reinterpret_cast<Pow>(dlsym(RTLD_NEXT, "pow"));
  ++powCalls;
  return next(x, y);
}

int main() {
  std::printf("%-44s %12s %10s\n", "time and value cost", "pow calls", "per cell");
  for (int n : {2000, 32, 20, 12}) {
    const auto P = walk(n, 3), Q = walk(n, 4);
    std::vector<int> path(4 * static_cast<std::size_t>(n));
    for (int maxMode : {1, 0}) {
      for (int withPath : {0, 1}) {
        const int valuesOnly = 0;
        double result = 0.0;
        int length = 0;
        powCalls = 0;
        if (withPath) {
          pathFrechet(P.data(), Q.data(), &n, &n, &maxMode, &valuesOnly, &result, path.data(),
                      &length);
        } else {
          distFrechet(P.data(), Q.data(), &n, &n, &maxMode, &valuesOnly, &result);
        }
        char what[64];
        std::snprintf(what, sizeof what, "%s %s, %d x %d", withPath ? "pathFrechet" : "distFrechet",
                      maxMode ? "max" : "sum", n, n);
        std::printf("%-44s %12lld %10.4f\n", what, powCalls,
                    static_cast<double>(powCalls) / (static_cast<double>(n) * n));
      }
    }
  }
  return 0;
}
