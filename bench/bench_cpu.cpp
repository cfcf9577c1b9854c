// The cpuid probe that chooses AVX2 where the C library keeps no record of
// the CPU, beside the calls at the probe's size limits (cpu.h) with the SSE2
// kernels that run below them and the AVX2 kernels the probe may choose: the
// probe must cost under 1% of either.
#define QUORVEL_NO_CPU_RECORD 1  // build the probe even where glibc has the record
#include "cpu.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_data.h"
#include "bench_scans.h"
#include "distance/scans.h"
#include "frechet/plan.h"

namespace {

namespace d = quorvel::distance;
namespace f = quorvel::frechet;

void Probe(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::cpuProbe());
}

// The cheapest Frechet call a cell (values only, no path) on a grid of
// kCpuProbeMinCells cells. range(1): AVX2, else SSE2.
void FrechetAtLimit(benchmark::State &state) {
  const int nP = 1000, nQ = static_cast<int>(f::kCpuProbeMinCells / nP);
  const auto P = walk(nP, 3), Q = walk(nQ, 4);
  const bool maxMode = state.range(0) != 0;
  const f::Call call = f::callOf(P.data(), nP, Q.data(), nQ, maxMode, true, false);
  const f::Plan plan =
      f::planFor(state.range(1) ? quorvel::kAvx2 : quorvel::kSse2, call, f::Route::bands);
  for (auto _ : state) benchmark::DoNotOptimize(f::distanceOf(plan));
  state.counters["ns_per_cell"] =
      benchmark::Counter(static_cast<double>(nP) * nQ * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each scan of distance over kCpuProbeMinPairs pairs. range(1): AVX2, else
// SSE2.
void ScansAtLimit(benchmark::State &state) {
  const int n = static_cast<int>(d::kCpuProbeMinPairs);
  const auto a = walk(n, 1), b = walk(n, 2);
  const d::Scans &s = (state.range(1) ? quorvel::kAvx2 : quorvel::kSse2).scans;
  for (auto _ : state) runScan(s, static_cast<int>(state.range(0)), a.data(), b.data(), n);
  state.counters["ns_per_pair"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The AVX2 rows only where the CPU has AVX2.
void withAvx2(benchmark::internal::Benchmark *b, int first, int last) {
  const bool hasAvx2 = (quorvel::cpuProbe() & quorvel::kAvx2.needs) == quorvel::kAvx2.needs;
  for (int avx2 = 0; avx2 <= (hasAvx2 ? 1 : 0); ++avx2) {
    for (int k = first; k <= last; ++k) b->Args({k, avx2});
  }
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

// The features as cpuid reports them, for bench_sets.cpp.
quorvel::Features probedFeatures() { return quorvel::cpuProbe(); }

namespace {

BENCHMARK(Probe)->Name("cpu/probe")->Unit(benchmark::kMicrosecond);
BENCHMARK(FrechetAtLimit)
    ->Name("cpu/distFrechet_at_limit")
    ->ArgNames({"max", "avx2"})
    ->Apply([](benchmark::internal::Benchmark *b) { withAvx2(b, 0, 1); });
BENCHMARK(ScansAtLimit)
    ->Name("cpu/distance_at_limit")
    ->ArgNames({"method", "avx2"})
    ->Apply([](benchmark::internal::Benchmark *b) { withAvx2(b, 0, 4); });

}  // namespace
