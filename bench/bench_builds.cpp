#include "bench_builds.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_sets.h"

namespace {

// Entry points found by name at run time. The casts from dlsym check nothing, so these signatures
// must match the exported ones exactly; scalars go by pointer too.
struct Module {
  void (*distance)(const double *, const double *, const int *, const double *, double *);
  void (*distFrechet)(const double *, const double *, const int *, const int *, const int *,
                      const int *, double *);
  void (*pathFrechet)(const double *, const double *, const int *, const int *, const int *,
                      const int *, double *, int *, int *);
};

// Local binding: each module keeps its own definitions of the three names.
bool load(const char *file, Module *m) {
  // RTLD_NOW makes an unresolved function fail here instead of in the middle of a timed call. The
  // handle is never closed, which keeps the pointers valid until the process ends.
  void *handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::printf("not loaded: %s\n", dlerror());
    return false;
  }
  m->distance = reinterpret_cast<decltype(m->distance)>(dlsym(handle, "distance"));
  m->distFrechet = reinterpret_cast<decltype(m->distFrechet)>(dlsym(handle, "distFrechet"));
  m->pathFrechet = reinterpret_cast<decltype(m->pathFrechet)>(dlsym(handle, "pathFrechet"));
  // One missing symbol rejects the module, though the table may then be partly filled; use it only
  // after true.
  return m->distance && m->distFrechet && m->pathFrechet;
}

// One call through each build in turn, each timed on its own in batches of
// `batch` calls: the two share every moment of the machine's load, so their
// ratio holds where two benchmarks run one after the other would differ by
// more than the builds do. The counter r_over_cmake is that ratio.
template <class Call>
void paired(benchmark::State &state, const Module (&builds)[2], int batch, const Call &call) {
  using Clock = std::chrono::steady_clock;
  // Index 0 is the CMake build and index 1 the R build, in the order they were loaded.
  Clock::duration spent[2] = {};
  for (auto _ : state) {
    for (int b = 0; b < 2; ++b) {
      const Clock::time_point start = Clock::now();
      for (int k = 0; k < batch; ++k) call(builds[b]);
      spent[b] += Clock::now() - start;
    }
  }
  // Both builds made equally many calls, so the totals divide directly: 1.1 means the R build took
  // 10% longer.
  state.counters["r_over_cmake"] = std::chrono::duration<double>(spent[1]).count() /
                                   std::chrono::duration<double>(spent[0]).count();
}

// Calls of about 20 us or more per batch.
int batchFor(long long cells) { return cells >= 100000 ? 1 : static_cast<int>(200000 / cells) + 1; }

void distFrechetCalls(benchmark::State &state, const Module (&builds)[2], int n, int maxMode,
                      int valuesOnly) {
  const auto P = walk(n, 3), Q = walk(n, 4);
  double result = 0.0;
  // Widened before multiplying, so the cell count can't overflow int. A 12 x 12 grid has 144 cells
  // and gets 200000 / 144 + 1 = 1389 calls a batch; 2000 x 2000 gets one.
  paired(state, builds, batchFor(static_cast<long long>(n) * n), [&](const Module &m) {
    m.distFrechet(P.data(), Q.data(), &n, &n, &maxMode, &valuesOnly, &result);
    benchmark::DoNotOptimize(result);
  });
}

void pathFrechetCalls(benchmark::State &state, const Module (&builds)[2], int n, int maxMode,
                      int valuesOnly) {
  const auto P = walk(n, 3), Q = walk(n, 4);
  // A monotone path over n x n cells visits at most 2n - 1 of them, so two ints per cell fit in
  // 4n.
  std::vector<int> path(4 * static_cast<std::size_t>(n));
  double result = 0.0;
  int length = 0;
  paired(state, builds, batchFor(static_cast<long long>(n) * n), [&](const Module &m) {
    m.pathFrechet(P.data(), Q.data(), &n, &n, &maxMode, &valuesOnly, &result, path.data(), &length);
    benchmark::DoNotOptimize(result);
  });
}

void distanceCalls(benchmark::State &state, const Module (&builds)[2], double power) {
  int n = 100000;
  const auto a = walk(n, 1), b = walk(n, 2);
  double result = 0.0;
  paired(state, builds, 1, [&](const Module &m) {
    m.distance(a.data(), b.data(), &n, &power, &result);
    benchmark::DoNotOptimize(result);
  });
}

// Titles double as benchmark names, so they must differ between registrations: ("distFrechet",
// 2000, 1, 1) gives "distFrechet values, max, 2000 x 2000".
std::string grid(const char *entry, int n, int maxMode, int valuesOnly) {
  return std::string(entry) + (valuesOnly ? " values, " : " time and value, ") +
         (maxMode ? "max, " : "sum, ") + std::to_string(n) + " x " + std::to_string(n);
}

}  // namespace

std::vector<BuildPair> registerBuildBenchmarks() {
  const char *rFile = std::getenv("QUORVEL_R_MODULE");
  if (!rFile || !*rFile) {
    std::printf("QUORVEL_R_MODULE unset: no R build to compare\n");
    return {};
  }
  // Kept for the benchmarks, which run after this returns.
  static Module builds[2];
  // QUORVEL_BASE_MODULE: another build in the CMake build's place, such as
  // an older commit's, to time two versions side by side.
  const char *baseFile = std::getenv("QUORVEL_BASE_MODULE");
  if (!baseFile || !*baseFile) baseFile = QUORVEL_CMAKE_MODULE;
  if (!load(baseFile, &builds[0]) || !load(rFile, &builds[1])) return {};
  std::vector<BuildPair> pairs;
  // The set the calls take here: make bench runs these rows once more with
  // the wider sets hidden.
  const std::string set = callSet();
  // Registers fn(state, builds, args...) as "build/<what>".
  const auto both = [&](const std::string &what, auto fn, auto... args) {
    const std::string name = "build/" + what;
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &state) {
      fn(state, builds, args...);
    })->Unit(benchmark::kMicrosecond);
    pairs.push_back({"R build / CMake, " + set + ": " + what, name});
  };
  for (int maxMode : {1, 0}) {
    for (int valuesOnly : {1, 0}) {
      both(grid("distFrechet", 2000, maxMode, valuesOnly), distFrechetCalls, 2000, maxMode,
           valuesOnly);
      both(grid("pathFrechet", 2000, maxMode, valuesOnly), pathFrechetCalls, 2000, maxMode,
           valuesOnly);
    }
  }
  for (int n : {12, 20, 32}) {
    for (int maxMode : {1, 0})
      both(grid("distFrechet", n, maxMode, 1), distFrechetCalls, n, maxMode, 1);
  }
  for (int maxMode : {1, 0}) {
    both(grid("distFrechet", 32, maxMode, 0), distFrechetCalls, 32, maxMode, 0);
    both(grid("pathFrechet", 20, maxMode, 1), pathFrechetCalls, 20, maxMode, 1);
  }
  const struct {
    const char *name;
    double power;
  } methods[] = {{"euclidean", 2.0},
                 {"manhattan", 1.0},
                 {"maximum", std::numeric_limits<double>::infinity()},
                 {"canberra", -1.0},
                 {"binary", -2.0}};
  for (const auto &method : methods) {
    both(std::string("distance ") + method.name + ", 100000", distanceCalls, method.power);
  }
  return pairs;
}
