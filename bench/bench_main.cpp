// Benchmark main: starts an embedded R first, as the module's host does, and
// ends with the speed-ups measured in this one run (medians when the run has
// repetitions), each beside its target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <Rembedded.h>
#include <Rinterface.h>

#include "bench_builds.h"
#include "bench_sets.h"

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal.
  RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      if (run.run_type == Run::RT_Iteration && seconds_.count(run.run_name.str())) continue;
      seconds_[run.run_name.str()] =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto measured = run.counters.find("r_over_cmake");
      if (measured != run.counters.end()) measured_[run.run_name.str()] = measured->second.value;
    }
  }

  // slower / faster must reach atLeast (a speed-up), or, with atMost set,
  // ours / floor must stay at or below it. No denominator: the numerator's
  // own ratio, measured within the benchmark (r_over_cmake).
  struct Ratio {
    const char *what, *numerator, *denominator;
    double target;
    bool atMost;
  };

  void printRatios(const std::vector<Ratio> &ratios) const {
    int width = 58;
    for (const Ratio &r : ratios) width = std::max(width, static_cast<int>(std::strlen(r.what)));
    std::printf("\n%-*s %9s %8s\n", width, "ratio (same run)", "measured", "target");
    for (const Ratio &r : ratios) {
      double value;
      if (!r.denominator) {
        const auto m = measured_.find(r.numerator);
        if (m == measured_.end()) continue;
        value = m->second;
      } else {
        const auto a = seconds_.find(r.numerator), b = seconds_.find(r.denominator);
        if (a == seconds_.end() || b == seconds_.end()) continue;
        value = a->second / b->second;
      }
      const bool met = r.atMost ? value <= r.target : value >= r.target;
      std::printf("%-*s %8.2fx %s%6.2fx %s\n", width, r.what, value,
                  r.atMost ? "<=" : ">=", r.target, met ? "MET" : "MISSED");
    }
  }

  bool ran(const std::string &name) const { return seconds_.count(name) != 0; }

 private:
  std::map<std::string, double> seconds_, measured_;
};

std::string grid(const char *entry, const char *who, int n, int maxMode, int valuesOnly) {
  return std::string(entry) + "/" + who + "/n:" + std::to_string(n) +
         "/max:" + std::to_string(maxMode) + "/values:" + std::to_string(valuesOnly);
}

}  // namespace

int main(int argc, char **argv) {
  // make bench's runs with the wider sets hidden (GLIBC_TUNABLES): where
  // the record still gives the CPU's widest set, this CPU lacks what was
  // hidden and the first run has measured it.
  const char *hidden = std::getenv("QUORVEL_BENCH_HIDDEN");
  if (hidden && *hidden && std::strcmp(callSet(), cpuSet()) == 0) {
    std::printf("%s hidden: no other set on this CPU (its widest is %s, measured above)\n", hidden,
                cpuSet());
    return 0;
  }
  setenv("R_HOME", QUORVEL_R_HOME, 0);
  R_SignalHandlers = 0;
  char arg0[] = "R", arg1[] = "--vanilla", arg2[] = "--silent", arg3[] = "--no-echo";
  char *rArgs[] = {arg0, arg1, arg2, arg3};
  Rf_initEmbeddedR(4, rArgs);
  benchmark::Initialize(&argc, argv);
  const std::vector<BuildPair> buildPairs = registerBuildBenchmarks();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Names are kept alive here for the table.
  std::vector<std::string> names;
  auto keep = [&names](std::string s) {
    names.push_back(std::move(s));
    return names.size() - 1;
  };
  struct Row {
    const char *what;
    size_t numerator, denominator;
    double target;
    bool atMost;
  };
  std::vector<Row> rows;
  names.reserve(64);
  auto speedup = [&](const char *what, const char *entry, int n, int m, int v, double target) {
    rows.push_back({what, keep(grid(entry, "reference", n, m, v)),
                    keep(grid(entry, "module", n, m, v)), target, false});
  };
  speedup("distFrechet values, max, 2000 x 2000 vs reference", "distFrechet", 2000, 1, 1, 25);
  speedup("distFrechet values, sum, 2000 x 2000 vs reference", "distFrechet", 2000, 0, 1, 25);
  speedup("distFrechet time and value, max, 2000 x 2000 vs ref.", "distFrechet", 2000, 1, 0, 25);
  speedup("pathFrechet values, max, 2000 x 2000 vs reference", "pathFrechet", 2000, 1, 1, 10);
  speedup("pathFrechet values, sum, 2000 x 2000 vs reference", "pathFrechet", 2000, 0, 1, 10);
  speedup("distFrechet values, max, 20 x 20 vs reference", "distFrechet", 20, 1, 1, 5);
  speedup("distFrechet values, sum, 20 x 20 vs reference", "distFrechet", 20, 0, 1, 5);
  // The plain two-row loop, per call.
  auto overTwoRow = [&](const char *what, int n, int m, double target) {
    rows.push_back({what, keep(grid("distFrechet", "two_row", n, m, 1)),
                    keep(grid("distFrechet", "module", n, m, 1)), target, false});
  };
  overTwoRow("distFrechet values, max, 2000 x 2000 vs two-row loop", 2000, 1, 4);
  overTwoRow("distFrechet values, sum, 2000 x 2000 vs two-row loop", 2000, 0, 6);
  overTwoRow("distFrechet values, max, 12 x 12 vs two-row loop", 12, 1, 2);
  overTwoRow("distFrechet values, sum, 12 x 12 vs two-row loop", 12, 0, 2);
  overTwoRow("distFrechet values, max, 20 x 20 vs two-row loop", 20, 1, 2);
  overTwoRow("distFrechet values, sum, 20 x 20 vs two-row loop", 20, 0, 2);
  overTwoRow("distFrechet values, max, 32 x 32 vs two-row loop", 32, 1, 2);
  overTwoRow("distFrechet values, sum, 32 x 32 vs two-row loop", 32, 0, 2);
  // A NaN in the input: the exact line sweep and what finds the NaN, which
  // must cost next to nothing beside it.
  auto overSweep = [&](const char *what, int n, int m) {
    rows.push_back({what, keep(grid("distFrechet", "module_nan", n, m, 1)),
                    keep(grid("distFrechet", "sweep_nan", n, m, 1)), 1.05, true});
  };
  overSweep("distFrechet values, max, 12 x 12, NaN: time / sweep alone", 12, 1);
  overSweep("distFrechet values, sum, 12 x 12, NaN: time / sweep alone", 12, 0);
  overSweep("distFrechet values, max, 32 x 32, NaN: time / sweep alone", 32, 1);
  overSweep("distFrechet values, sum, 32 x 32, NaN: time / sweep alone", 32, 0);
  // The time-and-value cost against one pow a cell and nothing else.
  auto overPow = [&](const char *what, const char *entry, int m, double target) {
    rows.push_back(
        {what, keep(grid(entry, "module", 2000, m, 0)), keep("pow_only/n:2000"), target, true});
  };
  overPow("distFrechet time and value, sum: time / pow calls alone", "distFrechet", 0, 0.08);
  overPow("pathFrechet time and value, sum: time / pow calls alone", "pathFrechet", 0, 0.09);
  overPow("pathFrechet time and value, max: time / pow calls alone", "pathFrechet", 1, 0.05);
  // AVX-512's band kernel against AVX2's (run where the CPU has AVX-512),
  // and against the two-row loop.
  std::vector<std::string> titles;
  titles.reserve(64);  // never moved: the rows point into them
  for (int m : {1, 0}) {
    for (int v : {1, 0}) {
      const std::string band = "/n:2000/max:" + std::to_string(m) + "/values:" + std::to_string(v);
      for (const char *entry : {"distFrechet", "pathFrechet"}) {
        titles.push_back(std::string(entry) + (v ? " values, " : " time and value, ") +
                         (m ? "max" : "sum") + ", 2000 x 2000: AVX-512 / AVX2");
        rows.push_back({titles.back().c_str(), keep(entry + ("/band" + band) + "/avx512:1"),
                        keep(entry + ("/band" + band) + "/avx512:0"), 1.0, true});
      }
    }
  }
  // The same for small grids, at heights where a call takes AVX-512's: from
  // 9 rows for values alone, from 13 for the time-and-value cost.
  const std::vector<int> valueHeights = {9, 12, 20, 32}, costHeights = {13, 20, 32};
  for (int v : {1, 0}) {
    for (int n : v ? valueHeights : costHeights) {
      for (int m : {1, 0}) {
        const std::string small = "distFrechet/small/n:" + std::to_string(n) +
                                  "/max:" + std::to_string(m) + "/values:" + std::to_string(v);
        titles.push_back(std::string("distFrechet ") + (v ? "values, " : "time and value, ") +
                         (m ? "max, " : "sum, ") + std::to_string(n) + " x " + std::to_string(n) +
                         ": AVX-512 / AVX2");
        rows.push_back({titles.back().c_str(), keep(small + "/avx512:1"), keep(small + "/avx512:0"),
                        1.0, true});
      }
    }
  }
  rows.push_back({"distFrechet values, max, 2000 x 2000, AVX-512 vs two-row loop",
                  keep("distFrechet/two_row/n:2000/max:1/values:1"),
                  keep("distFrechet/band/n:2000/max:1/values:1/avx512:1"), 13, false});
  rows.push_back({"distFrechet values, sum, 2000 x 2000, AVX-512 vs two-row loop",
                  keep("distFrechet/two_row/n:2000/max:0/values:1"),
                  keep("distFrechet/band/n:2000/max:0/values:1/avx512:1"), 14, false});
  for (int m : {1, 0}) {
    rows.push_back({m ? "pathFrechet values, max, AVX-512: time / distFrechet"
                      : "pathFrechet values, sum, AVX-512: time / distFrechet",
                    keep("pathFrechet/band/n:2000/max:" + std::to_string(m) + "/values:1/avx512:1"),
                    keep("distFrechet/band/n:2000/max:" + std::to_string(m) + "/values:1/avx512:1"),
                    1.3, true});
  }
  // The path's directions on top of the distance alone.
  for (int m : {1, 0}) {
    rows.push_back({m ? "pathFrechet values, max, 2000 x 2000: time / distFrechet"
                      : "pathFrechet values, sum, 2000 x 2000: time / distFrechet",
                    keep(grid("pathFrechet", "module", 2000, m, 1)),
                    keep(grid("distFrechet", "module", 2000, m, 1)), 1.5, true});
  }
  const struct {
    const char *what;
    int method;
    double target;
  } methods[] = {{"distance euclidean, 100000 vs reference", 0, 4},
                 {"distance manhattan, 100000 vs reference", 1, 4},
                 {"distance maximum, 100000 vs reference", 2, 8},
                 {"distance canberra, 100000 vs reference", 3, 2},
                 {"distance binary, 100000 vs reference", 4, 8}};
  for (const auto &m : methods) {
    rows.push_back({m.what, keep("distance/reference/" + std::to_string(m.method)),
                    keep("distance/module/" + std::to_string(m.method)), m.target, false});
  }
  // AVX-512's scans against AVX2's, in the first cache level: the sums are
  // bound by their serial additions, the 100000-pair series by the memory.
  const char *scanNames[] = {"euclidean", "manhattan", "maximum", "canberra", "binary"};
  for (int method = 0; method <= 4; ++method) {
    titles.push_back(std::string("distance ") + scanNames[method] + ", 1000: AVX-512 / AVX2");
    const std::string scan = "distance/scans/method:" + std::to_string(method) + "/n:1000";
    rows.push_back(
        {titles.back().c_str(), keep(scan + "/avx512:1"), keep(scan + "/avx512:0"), 1.0, true});
  }
  rows.push_back({"distance euclidean: time / plain serial sum", keep("distance/module/0"),
                  keep("distance/serial_sum"), 1.3, true});
  rows.push_back({"distance manhattan: time / plain serial sum", keep("distance/module/1"),
                  keep("distance/serial_sum"), 1.3, true});

  // The cpuid probe against the fastest calls at the sizes from which it runs.
  rows.push_back({"distFrechet values, max, AVX2, at the probe's limit / probe",
                  keep("cpu/distFrechet_at_limit/max:1/avx2:1"), keep("cpu/probe"), 100, false});
  for (const char *method : {"2", "4"}) {
    rows.push_back({method[0] == '2' ? "distance maximum, AVX2, at the probe's limit / probe"
                                     : "distance binary, AVX2, at the probe's limit / probe",
                    keep(std::string("cpu/distance_at_limit/method:") + method + "/avx2:1"),
                    keep("cpu/probe"), 100, false});
  }

  // What an R user installs: within 10% of the CMake build on every row.
  const size_t measured = SIZE_MAX;  // a row's denominator: the ratio measured in the benchmark
  for (const BuildPair &p : buildPairs) {
    rows.push_back({p.what.c_str(), keep(p.benchmark), measured, 1.1, true});
  }

  std::vector<RatioReporter::Ratio> ratios;
  for (const Row &r : rows) {
    ratios.push_back({r.what, names[r.numerator].c_str(),
                      r.denominator == measured ? nullptr : names[r.denominator].c_str(), r.target,
                      r.atMost});
  }
  reporter.printRatios(ratios);
  if (reporter.ran(grid("distFrechet", "module", 2000, 1, 1))) {
    if (const char *reason = noAvx512Reason()) {
      std::printf("AVX-512 / AVX2 rows and AVX-512 vs two-row loop: not measured, %s\n", reason);
    }
  }
  benchmark::Shutdown();
  Rf_endEmbeddedR(0);
  return 0;
}
