// distFrechet and pathFrechet on square grids: the module against the
// literal reference (full matrices, a host call per min and max), against a
// plain two-row loop for the values-only cost, and, for the time-and-value
// cost, against the nP x nQ pow calls alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_data.h"
#include "bench_sets.h"
#include "frechet/plan.h"
#include "quorvel.h"
#include "reference/reference.h"
#include "two_row.h"

namespace {

namespace f = quorvel::frechet;

// A square grid's call.
f::Call squareCall(const std::vector<double> &P, const std::vector<double> &Q, bool maxMode,
                   bool valuesOnly, bool withPath) {
  const int n = static_cast<int>(P.size());
  return f::callOf(P.data(), n, Q.data(), n, maxMode, valuesOnly, withPath);
}

// The plan of a call on the kernels of `target`, as far as `fastest`, with
// the roots of the best target the CPU has: the kernels alone differ.
f::Plan kernelPlan(const quorvel::Target &target, const f::Call &call, f::Route fastest) {
  f::Plan plan = f::planFor(target, call, fastest);
  plan.roots = quorvel::firstRunnable(quorvel::kTargets, quorvel::cpuFeatures(1, 0)).roots;
  return plan;
}

// range(0): grid side; range(1): maxMode; range(2): valuesOnly.
void setCounters(benchmark::State &state, int n) {
  state.counters["ns_per_cell"] =
      benchmark::Counter(static_cast<double>(n) * n * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(n) * n);
}

// Q of the grid rows; nanLast: its last two values are NaNs of either sign,
// so that the call takes the exact line sweep (one kind of NaN alone would
// need none) and the scans for them read every value first.
std::vector<double> gridQ(int n, bool nanLast) {
  auto Q = walk(n, 4);
  if (nanLast) {
    Q[n - 2] = -std::nan("");
    Q[n - 1] = std::nan("");
  }
  return Q;
}

void timeDistModule(benchmark::State &state, bool nanLast) {
  const int n = static_cast<int>(state.range(0));
  const auto P = walk(n, 3), Q = gridQ(n, nanLast);
  const int maxMode = static_cast<int>(state.range(1)),
            valuesOnly = static_cast<int>(state.range(2));
  double result = 0.0;
  for (auto _ : state) {
    distFrechet(P.data(), Q.data(), &n, &n, &maxMode, &valuesOnly, &result);
    benchmark::DoNotOptimize(result);
  }
  setCounters(state, n);
}

void DistModule(benchmark::State &state) { timeDistModule(state, false); }
void DistModuleNaN(benchmark::State &state) { timeDistModule(state, true); }

// What a call with a NaN costs at least: the exact line sweep alone, on the
// input of DistModuleNaN.
void DistSweepNaN(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const auto P = walk(n, 3), Q = gridQ(n, true);
  const f::Call call = squareCall(P, Q, state.range(1) != 0, state.range(2) != 0, false);
  const f::Plan sweep = kernelPlan(*quorvel::kTargets[0], call, f::Route::lineSweep);
  for (auto _ : state) benchmark::DoNotOptimize(f::distanceOf(sweep));
  setCounters(state, n);
}

void DistReference(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const auto P = walk(n, 3), Q = walk(n, 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        reference::distFrechet(P.data(), Q.data(), n, n, state.range(1), state.range(2)));
  }
  setCounters(state, n);
}

void PathModule(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const auto P = walk(n, 3), Q = walk(n, 4);
  const int maxMode = static_cast<int>(state.range(1)),
            valuesOnly = static_cast<int>(state.range(2));
  std::vector<int> path(4 * n);
  double result = 0.0;
  int length = 0;
  for (auto _ : state) {
    pathFrechet(P.data(), Q.data(), &n, &n, &maxMode, &valuesOnly, &result, path.data(), &length);
    benchmark::DoNotOptimize(result);
  }
  setCounters(state, n);
}

void PathReference(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const auto P = walk(n, 3), Q = walk(n, 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        reference::pathFrechet(P.data(), Q.data(), n, n, state.range(1), state.range(2)));
  }
  setCounters(state, n);
}

// The band kernels of two instruction sets on the same grid: range(3) is
// the kernel, 0 AVX2 and 1 AVX-512 (registered where the CPU has it).
void BandKernel(benchmark::State &state, bool withPath) {
  const int n = static_cast<int>(state.range(0));
  const auto P = walk(n, 3), Q = walk(n, 4);
  const f::Call call = squareCall(P, Q, state.range(1) != 0, state.range(2) != 0, withPath);
  const f::Plan kernel =
      kernelPlan(state.range(3) ? quorvel::kAvx512 : quorvel::kAvx2, call, f::Route::bands);
  std::vector<int> path(4 * n);
  int length = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(withPath ? f::pathOf(kernel, path.data(), &length)
                                      : f::distanceOf(kernel));
  }
  setCounters(state, n);
}
void DistBandKernel(benchmark::State &state) { BandKernel(state, false); }

// The small grids' fills of the same two instruction sets, as a call takes
// them, AVX-512's at every height.
void DistSmallKernel(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const auto P = walk(n, 3), Q = walk(n, 4);
  quorvel::Target wide = quorvel::kAvx512;
  wide.smallBelow = nullptr;
  const f::Call call = squareCall(P, Q, state.range(1) != 0, state.range(2) != 0, false);
  const f::Plan plan =
      kernelPlan(state.range(3) ? wide : quorvel::kAvx2, call, f::Route::smallValues);
  for (auto _ : state) benchmark::DoNotOptimize(f::distanceOf(plan));
  setCounters(state, n);
}
void PathBandKernel(benchmark::State &state) { BandKernel(state, true); }

void smallKernels(benchmark::internal::Benchmark *b) {
  b->ArgNames({"n", "max", "values", "avx512"});
  b->Unit(benchmark::kMicrosecond);
  if (!callsTakeAvx512()) return;
  for (int n : {8, 9, 12, 13, 20, 32}) {
    for (int maxMode : {1, 0}) {
      for (int values : {1, 0}) {
        for (int wide : {0, 1}) b->Args({n, maxMode, values, wide});
      }
    }
  }
}

void bandKernels(benchmark::internal::Benchmark *b) {
  b->ArgNames({"n", "max", "values", "avx512"});
  if (!callsTakeAvx512()) return;
  for (int maxMode : {1, 0}) {
    for (int valuesOnly : {1, 0}) {
      for (int wide : {0, 1}) b->Args({2000, maxMode, valuesOnly, wide});
    }
  }
}

void DistTwoRow(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const auto P = walk(n, 3), Q = walk(n, 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(twoRowFrechet(P.data(), Q.data(), n, n, state.range(1) != 0));
  }
  setCounters(state, n);
}

// The floor of the time-and-value cost: one pow per cell and nothing else.
void PowOnly(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const auto P = walk(n, 3), Q = walk(n, 4);
  for (auto _ : state) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const double dt = i - j, dv = P[i] - Q[j];
        s += std::pow(dt * dt + dv * dv, 0.5);
      }
    }
    benchmark::DoNotOptimize(s);
  }
  setCounters(state, n);
}

void smallGrids(benchmark::internal::Benchmark *b) {
  for (int n : {12, 20, 32}) b->Args({n, 1, 1})->Args({n, 0, 1});
  b->Unit(benchmark::kMicrosecond);
}

void grids(benchmark::internal::Benchmark *b) {
  b->ArgNames({"n", "max", "values"});
  for (int maxMode : {1, 0}) {
    for (int valuesOnly : {1, 0}) b->Args({2000, maxMode, valuesOnly});
  }
  smallGrids(b);
}

void smallValueGrids(benchmark::internal::Benchmark *b) {
  b->ArgNames({"n", "max", "values"});
  smallGrids(b);
}

// The values-only cost, where the two-row loop is the baseline.
void valueGrids(benchmark::internal::Benchmark *b) {
  b->ArgNames({"n", "max", "values"});
  b->Args({2000, 1, 1})->Args({2000, 0, 1});
  smallGrids(b);
}

}  // namespace

BENCHMARK(DistModule)->Name("distFrechet/module")->Apply(grids);
BENCHMARK(DistModuleNaN)->Name("distFrechet/module_nan")->Apply(valueGrids);
BENCHMARK(DistSweepNaN)->Name("distFrechet/sweep_nan")->Apply(smallValueGrids);
BENCHMARK(DistReference)->Name("distFrechet/reference")->Apply(grids);
BENCHMARK(PathModule)->Name("pathFrechet/module")->Apply(grids);
BENCHMARK(PathReference)->Name("pathFrechet/reference")->Apply(grids);
#if defined(QUORVEL_HAVE_AVX512)
BENCHMARK(DistBandKernel)->Name("distFrechet/band")->Apply(bandKernels);
BENCHMARK(PathBandKernel)->Name("pathFrechet/band")->Apply(bandKernels);
BENCHMARK(DistSmallKernel)->Name("distFrechet/small")->Apply(smallKernels);
#endif
BENCHMARK(DistTwoRow)->Name("distFrechet/two_row")->Apply(valueGrids);
BENCHMARK(PowOnly)->Name("pow_only")->Args({2000})->ArgNames({"n"})->Unit(benchmark::kMicrosecond);
