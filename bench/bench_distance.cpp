// distance at 100000 time points: the module, the literal reference, and a
// plain serial sum of the same length (the floor for the summing methods,
// whose additions must run in index order).
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>

#include "bench_data.h"
#include "quorvel.h"
#include "reference/reference.h"

namespace {

const int kLength = 100000;

double selector(int method) {
  switch (method) {
    case 0:
      return 2.0;
    case 1:
      return 1.0;
    case 2:
      return std::numeric_limits<double>::infinity();
    case 3:
      return -1.0;
    case 4:
      return -2.0;
    default:
      return 3.0;
  }
}
const char *const kMethods[] = {"euclidean", "manhattan", "maximum",
                                "canberra",  "binary",    "minkowski3"};

void Module(benchmark::State &state) {
  const auto a = walk(kLength, 1), b = walk(kLength, 2);
  const double p = selector(static_cast<int>(state.range(0)));
  const int n = kLength;
  double result = 0.0;
  for (auto _ : state) {
    distance(a.data(), b.data(), &n, &p, &result);
    benchmark::DoNotOptimize(result);
  }
  state.SetLabel(kMethods[state.range(0)]);
  state.SetItemsProcessed(state.iterations() * kLength);
}

void Reference(benchmark::State &state) {
  const auto a = walk(kLength, 1), b = walk(kLength, 2);
  const double p = selector(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(reference::distance(a.data(), b.data(), kLength, p));
  }
  state.SetLabel(kMethods[state.range(0)]);
  state.SetItemsProcessed(state.iterations() * kLength);
}

void SerialSum(benchmark::State &state) {
  const auto a = walk(kLength, 1), b = walk(kLength, 2);
  for (auto _ : state) {
    double s = 0.0;
    for (int k = 0; k < kLength; ++k) {
      const double d = a[k] - b[k];
      s += d * d;
    }
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * kLength);
}

}  // namespace

BENCHMARK(Module)->Name("distance/module")->DenseRange(0, 5);
BENCHMARK(Reference)->Name("distance/reference")->DenseRange(0, 5);
BENCHMARK(SerialSum)->Name("distance/serial_sum");
