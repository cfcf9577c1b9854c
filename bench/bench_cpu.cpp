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
#include "frechet/kernel_choice.h"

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
  const f::Plan plan = {f::Route::bands, state.range(1) ? &f::kAvx2Fills : &f::kSse2Fills,
                        f::powRoots};
  for (auto _ : state) {
    benchmark::DoNotOptimize(f::distFrechetWith(plan, P.data(), Q.data(), nP, nQ, maxMode, true));
  }
  state.counters["ns_per_cell"] =
      benchmark::Counter(static_cast<double>(nP) * nQ * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each scan of distance over kCpuProbeMinPairs pairs. range(1): AVX2, else
// SSE2.
void ScansAtLimit(benchmark::State &state) {
  const int n = static_cast<int>(d::kCpuProbeMinPairs);
  const auto a = walk(n, 1), b = walk(n, 2);
  const d::Scans &s = state.range(1) ? d::kAvx2Scans : d::kSse2Scans;
  for (auto _ : state) runScan(s, static_cast<int>(state.range(0)), a.data(), b.data(), n);
  state.counters["ns_per_pair"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The AVX2 rows only where the CPU has AVX2.
void withAvx2(benchmark::internal::Benchmark *b, int first, int last) {
  for (int avx2 = 0; avx2 <= (quorvel::cpuProbe() & quorvel::cpuBit(quorvel::CpuSet::avx2) ? 1 : 0);
       ++avx2) {
    for (int k = first; k <= last; ++k) b->Args({k, avx2});
  }
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

// The sets as cpuid reports them, for bench_sets.cpp.
quorvel::CpuSets probedSets() { return quorvel::cpuProbe(); }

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
