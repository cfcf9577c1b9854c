// How a call is computed: the route, the table of fills and the way of
// taking the time-and-value cost's roots, decided once at the boundary from
// the inputs and the CPU and carried down. Every route computes exactly the
// bits of the literal cell-by-cell reading; they differ only in speed and in
// which inputs they accept.
#ifndef QUORVEL_FRECHET_KERNEL_CHOICE_H
#define QUORVEL_FRECHET_KERNEL_CHOICE_H

#include "band.h"

namespace quorvel {
namespace frechet {

enum class Route {
  lineSweep,    // any input: NaN and infinities follow the host's rules
  bands,        // inputs that give no NaN cost (finite ones for a path), bands of rows
  small,        // the distance alone, shorter side up to kSmallRows: one band, no row
  smallValues,  //   buffer, no allocation whatever the longer side; it tests every value
                //   first and leaves inputs that could give a NaN cost to the line sweep.
                //   smallValues: the values-only cost, with no job to lay out
};

struct Plan {
  Route route;
  const Fills *fills;  // null for the line sweep
  RootsFn roots;       // the time-and-value costs' roots (roots.h)
};

// Pure choices from the inputs and the CPU; nothing is cached. Where asking
// the CPU takes a cpuid probe (cpu.h), only grids of kCpuProbeMinCells cells
// or more ask: the fastest fill (values, AVX2) takes about 0.15 to 0.2 ns a
// cell, so a probe of up to 10 us (cpu.h) is 1% of 5,000,000 to 6,700,000
// cells.
Plan choosePlan(const double *P, int nP, const double *Q, int nQ, bool withPath, bool valuesOnly);
constexpr long long kCpuProbeMinCells = 6000000;

// The route of a call by size alone (every table of fills has every route):
// what choosePlan takes once it knows the inputs give no NaN cost. The tests
// and benchmarks build their plans with it.
Route routeFor(int nP, int nQ, bool withPath, bool valuesOnly);

// How the time-and-value cost takes pow(x, 0.5) on a grid of `cells` cells:
// sqrt, and pow only near a midpoint, where that is known to give pow's
// bits (roots.h); else a pow call per cell.
RootsFn chooseRoots(long long cells);

// What the entry points compute once the limits are checked (1 <= nP, nQ
// and nP * nQ <= INT_MAX), with the plan given: R's NA when scratch cannot
// be had. pathFrechetWith writes the pairs and their count; path must already
// hold NA in its 2 * (nP + nQ) slots. The small routes compute no path.
double distFrechetWith(const Plan &plan, const double *P, const double *Q, int nP, int nQ,
                       bool maxMode, bool valuesOnly);
double pathFrechetWith(const Plan &plan, const double *P, const double *Q, int nP, int nQ,
                       bool maxMode, bool valuesOnly, int *path, int *pathLength);

}  // namespace frechet
}  // namespace quorvel

#endif
