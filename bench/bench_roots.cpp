// The time-and-value cost's square roots alone, where the sum mode spends
// most of its time: batches of squared costs as the band fill hands them over
// (1024 values of a 2000 x 2000 grid of random walks), each copied in afresh
// ("copy" is that copy alone). Beside the module's roots, the floors they
// stand on: the CPU's sqrt instruction alone, four and eight lanes, and pow
// on as many values as the margin sends to it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench_data.h"
#include "frechet/roots.h"
#include "support/targets.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::size_t kBatch = 1024;
constexpr std::size_t kBatches = 64;  // 512 KiB: the copies come from L2

// Squared costs of cells near the diagonal band, where a band's rows lie.
const std::vector<double> &costBatches() {
  static const std::vector<double> costs = [] {
    const int n = 2000;
    const auto P = walk(n, 3), Q = walk(n, 4);
    std::mt19937_64 rng(5);
    std::vector<double> c(kBatch * kBatches);
    for (double &x : c) {
      const int i = static_cast<int>(rng() % n);
      const int j = std::min(n - 1, std::max(0, i + static_cast<int>(rng() % 64) - 32));
      const double dt = i - j, dv = P[i] - Q[j];
      x = dt * dt + dv * dv;
    }
    return c;
  }();
  return costs;
}

template <class Roots>
void timeRoots(benchmark::State &state, const Roots &roots) {
  const std::vector<double> &costs = costBatches();
  std::vector<double> batch(kBatch);
  std::size_t b = 0;
  for (auto _ : state) {
    std::memcpy(batch.data(), costs.data() + b * kBatch, sizeof(double) * kBatch);
    roots(batch.data(), kBatch);
    benchmark::DoNotOptimize(batch.data());
    benchmark::ClobberMemory();
    b = (b + 1) % kBatches;
  }
  state.counters["ns_per_value"] =
      benchmark::Counter(static_cast<double>(kBatch) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Copy(benchmark::State &state) {
  timeRoots(state, [](double *, std::size_t) {});
}

void PowEach(benchmark::State &state) { timeRoots(state, quorvel::frechet::powRoots); }

#if defined(QUORVEL_SQRT_ROOTS)
// The share of values the margin sends to pow, as the four-lane test finds it.
double powShare() {
  const std::vector<double> &costs = costBatches();
  std::size_t calls = 0;
  for (std::size_t k = 0; k < costs.size(); k += 4) {
    calls += static_cast<std::size_t>(
        __builtin_popcount(quorvel::frechet::sqrtRootsTakePow(costs.data() + k)));
  }
  return static_cast<double>(calls) / static_cast<double>(costs.size());
}

// pow on every k-th value, k for the share above: the pow calls' floor.
void PowAtShare(benchmark::State &state) {
  const std::size_t every = static_cast<std::size_t>(std::lround(1.0 / powShare()));
  state.counters["pow_share"] = 1.0 / static_cast<double>(every);
  timeRoots(state, [every](double *v, std::size_t n) {
    for (std::size_t k = 0; k < n; k += every) v[k] = std::pow(v[k], 0.5);
  });
}

void SqrtResidual(benchmark::State &state) { timeRoots(state, quorvel::frechet::sqrtRoots); }

__attribute__((target("avx2"))) void sqrtYmm(double *v, std::size_t n) {
  for (std::size_t k = 0; k + 4 <= n; k += 4) {
    _mm256_storeu_pd(v + k, _mm256_sqrt_pd(_mm256_loadu_pd(v + k)));
  }
}
void SqrtYmmOnly(benchmark::State &state) { timeRoots(state, sqrtYmm); }
#endif

#if defined(QUORVEL_SQRT_ROOTS_AVX512)
void SqrtResidualAvx512(benchmark::State &state) {
  timeRoots(state, quorvel::frechet::sqrtRootsAvx512);
}

__attribute__((target(QUORVEL_ISA_AVX512))) void sqrtZmm(double *v, std::size_t n) {
  for (std::size_t k = 0; k + 8 <= n; k += 8) {
    const __m512d x = _mm512_loadu_pd(v + k);
    _mm512_storeu_pd(v + k, _mm512_mask_sqrt_pd(x, 0xff, x));
  }
}
void SqrtZmmOnly(benchmark::State &state) { timeRoots(state, sqrtZmm); }
#endif

int registerRoots() {
  benchmark::RegisterBenchmark("roots/copy", Copy);
  benchmark::RegisterBenchmark("roots/pow_each", PowEach);
#if defined(QUORVEL_SQRT_ROOTS)
  if (testing_support::cpuRuns(quorvel::kAvx2Fma)) {
    benchmark::RegisterBenchmark("roots/pow_at_share", PowAtShare);
    benchmark::RegisterBenchmark("roots/sqrt_residual", SqrtResidual);
    benchmark::RegisterBenchmark("roots/vsqrtpd_ymm_alone", SqrtYmmOnly);
  }
#endif
#if defined(QUORVEL_SQRT_ROOTS_AVX512)
  if (testing_support::cpuRuns(quorvel::kAvx512Fma)) {
    benchmark::RegisterBenchmark("roots/sqrt_residual_avx512", SqrtResidualAvx512);
    benchmark::RegisterBenchmark("roots/vsqrtpd_zmm_alone", SqrtZmmOnly);
  }
#endif
  return 0;
}

[[maybe_unused]] const int registered = registerRoots();

}  // namespace
