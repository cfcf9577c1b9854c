#ifndef QUORVEL_BENCH_DATA_H
#define QUORVEL_BENCH_DATA_H

#include <random>
#include <vector>

// A random walk: finite values with few ties, like measured trajectories.
inline std::vector<double> walk(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  std::vector<double> t(n);
  double x = 0.0;
  for (double &v : t) v = (x += step(rng));
  return t;
}

#endif
