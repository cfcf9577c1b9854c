// The module as R CMD INSTALL builds it (R's own flags: -O2, -g and the
// distribution's hardening flags) beside the CMake Release build, both
// loaded into this process and called through their exported entry points.
#ifndef QUORVEL_BENCH_BUILDS_H
#define QUORVEL_BENCH_BUILDS_H

#include <string>
#include <vector>

struct BuildPair {
  std::string what, benchmark;  // a row's title; the benchmark whose r_over_cmake it reads
};

// Registers the same calls through both modules, in turn: the CMake one this
// bench was built with, and the one named by QUORVEL_R_MODULE (none when
// unset or not loadable, which is printed). Returns the rows to report.
std::vector<BuildPair> registerBuildBenchmarks();

#endif
