// distance at 100000 time points: the module, the literal reference, and a
// plain serial sum of the same length (the floor for the summing methods,
// whose additions must run in index order).
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>

#include "bench_data.h"
#include "bench_scans.h"
#include "bench_sets.h"
#include "distance/scans.h"
#include "targets/targets.h"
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

#if defined(QUORVEL_HAVE_AVX512)
// Each vector pass of AVX2 and of AVX-512 on the same pairs: range(0) the
// method (as above, Minkowski aside), range(1) the length, range(2) 1 for
// AVX-512 (registered where the CPU has it).
void Scans(benchmark::State &state) {
  namespace d = quorvel::distance;
  const int n = static_cast<int>(state.range(1));
  const auto a = walk(n, 1), b = walk(n, 2);
  const d::Scans &s = (state.range(2) ? quorvel::kAvx512 : quorvel::kAvx2).scans;
  for (auto _ : state) runScan(s, static_cast<int>(state.range(0)), a.data(), b.data(), n);
  state.SetItemsProcessed(state.iterations() * n);
}

void scanArgs(benchmark::internal::Benchmark *b) {
  b->ArgNames({"method", "n", "avx512"});
  if (!callsTakeAvx512()) return;
  for (int method = 0; method <= 4; ++method) {
    for (int n : {1000, 100000}) {
      for (int wide : {0, 1}) b->Args({method, n, wide});
    }
  }
}
#endif

}  // namespace

BENCHMARK(Module)->Name("distance/module")->DenseRange(0, 5);
BENCHMARK(Reference)->Name("distance/reference")->DenseRange(0, 5);
BENCHMARK(SerialSum)->Name("distance/serial_sum");
#if defined(QUORVEL_HAVE_AVX512)
BENCHMARK(Scans)->Name("distance/scans")->Apply(scanArgs);
#endif
