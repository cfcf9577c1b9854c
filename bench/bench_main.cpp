// Benchmark main: starts an embedded R first, as the module's host does.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <Rembedded.h>
#include <Rinterface.h>

int main(int argc, char **argv) {
  setenv("R_HOME", QUORVEL_R_HOME, 0);
  R_SignalHandlers = 0;
  char arg0[] = "R", arg1[] = "--vanilla", arg2[] = "--silent", arg3[] = "--no-echo";
  char *rArgs[] = {arg0, arg1, arg2, arg3};
  Rf_initEmbeddedR(4, rArgs);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Rf_endEmbeddedR(0);
  return 0;
}
