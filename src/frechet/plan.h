// How a call is computed, decided once at the boundary from the inputs and
// the CPU and carried down: the target (targets/targets.h), the route, and
// the fill of the call's mode, cost and orientation. Every route computes
// exactly the bits of the literal cell-by-cell reading; they differ only in
// speed and in which inputs they accept. Pure choices: nothing is cached.
#ifndef QUORVEL_FRECHET_PLAN_H
#define QUORVEL_FRECHET_PLAN_H

#include "../targets/targets.h"
#include "band.h"

namespace quorvel {
namespace frechet {

// Calls of this many cells or more ask the CPU where that takes a cpuid
// probe (cpu.h): the fastest fill (values, AVX2) takes about 0.15 to 0.2 ns
// a cell, so a probe of up to 10 us (cpu.h) is 1% of 5,000,000 to 6,700,000
// cells.
constexpr long long kCpuProbeMinCells = 6000000;

// A call as the entry points take it (1 <= nP, nQ and nP * nQ <= INT_MAX),
// and its grid as the kernels take it: rows X, the shorter trajectory (P
// on a tie), columns Y.
struct Call {
  const double *P, *Q;
  int nP, nQ;
  bool maxMode, valuesOnly, withPath;
  bool transposed;  // X is Q: the kernel's rows are the caller's columns
  const double *X, *Y;
  int nX, nY;
  bool small;  // a distance of nX <= kSmallGridRows: the small-grid fills'
};

[[gnu::always_inline]] inline Call callOf(const double *P, int nP, const double *Q, int nQ,
                                          bool maxMode, bool valuesOnly, bool withPath) {
  Call call{P, Q, nP, nQ, maxMode, valuesOnly, withPath, nQ < nP, P, Q, nP, nQ, false};
  if (call.transposed) {
    call.X = Q, call.Y = P;
    call.nX = nQ, call.nY = nP;
  }
  call.small = !withPath && call.nX <= kSmallGridRows;
  return call;
}

// The target a call of nP x nQ cells runs: the best the CPU has.
[[gnu::always_inline]] inline const Target &targetFor(int nP, int nQ) {
  return firstRunnable(kTargets, cpuFeatures(static_cast<long long>(nP) * nQ, kCpuProbeMinCells));
}

enum class Route {
  lineSweep,    // any input: NaN and infinities follow the host's rules
  bands,        // inputs that give no NaN cost (finite ones for a path), bands of rows
  small,        // a small distance (Call::small): one band, no row buffer, any longer side
  smallValues,  // the same with the values-only cost, with no job to lay out
};

struct Plan {
  Call call;
  Route route;
  const Target *target;  // whose fills run
  // The fill of the call's mode, cost and orientation: one of these.
  BandFill bands;
  SmallFill small;
  SmallValuesFill smallValues;
  RootsFn roots;  // the target's given to planFor, for the time-and-value costs
};

// The plan of a call on a target: the fastest route
// its size and inputs allow, up to `fastest`. The entry points take the CPU's target
// (targetFor) and any route; the tests and benchmarks any target, and
// slower routes.
[[gnu::always_inline]] inline Plan planFor(const Target &target, const Call &call,
                                           Route fastest = Route::smallValues) {
  Plan plan{call, Route::lineSweep, &target, nullptr, nullptr, nullptr, target.roots};
  if (fastest == Route::lineSweep) return plan;
  // The small fills test every value themselves, as they start: inputs that
  // could give a NaN cost take the line sweep from there.
  if (call.small && fastest >= Route::small) {
    if (target.smallBelow &&
        call.nX < (call.valuesOnly ? target.smallValuesFrom : target.smallFrom)) {
      plan.target = target.smallBelow;
    }
    const Fills &fills = plan.target->fills;
    if (call.valuesOnly) {
      plan.route = Route::smallValues;
      plan.smallValues = fills.smallValues[call.maxMode];
    } else {
      plan.route = Route::small;
      plan.small = fills.small[call.maxMode];
    }
    return plan;
  }
  // The bands' scratch grows with the longer side; the line sweep's does not.
  if (call.nY > kBandLongSide) return plan;
  const Fills &fills = target.fills;
  // Distances take infinities that give no NaN cost, paths finite values alone.
  if (call.withPath ? fills.allFinite(call.X, call.nX, call.Y, call.nY)
                    : fills.costsAreNumbers(call.X, call.nX, call.Y, call.nY)) {
    plan.route = Route::bands;
    plan.bands = (call.withPath ? fills.pathBands[call.transposed] : fills.distanceBands)
                     .of[call.maxMode][call.valuesOnly];
  }
  return plan;
}

// The routes' scratch and the line sweep (frechet.cpp). They take the
// call's values, not the call: a call whose address is taken is laid out
// in memory, field by field, on the entry points' fast paths too.
double sweptDistance(const double *P, const double *Q, int nP, int nQ, bool maxMode,
                     bool valuesOnly);
double smallDistance(const double *P, const double *Q, int nP, int nQ, bool maxMode, SmallFill fill,
                     RootsFn roots);
double bandsDistance(const double *P, const double *Q, int nP, int nQ, bool maxMode,
                     bool valuesOnly, BandFill fill, int lanes, RootsFn roots);

// The distance by the plan's route, with the values-only small grids inlined
// into the entry point: they go to their fill with no job to lay out. R's
// NA when scratch cannot be had.
[[gnu::always_inline]] inline double distanceOf(const Plan &plan) {
  const Call &c = plan.call;
  switch (plan.route) {
    case Route::smallValues: {
      const SmallResult small = plan.smallValues(c.X, c.Y, c.nX, c.nY);
      return small.filled ? small.value
                          : sweptDistance(c.P, c.Q, c.nP, c.nQ, c.maxMode, c.valuesOnly);
    }
    case Route::small:
      return smallDistance(c.P, c.Q, c.nP, c.nQ, c.maxMode, plan.small, plan.roots);
    case Route::bands:
      return bandsDistance(c.P, c.Q, c.nP, c.nQ, c.maxMode, c.valuesOnly, plan.bands,
                           plan.target->fills.lanes, plan.roots);
    default:
      return sweptDistance(c.P, c.Q, c.nP, c.nQ, c.maxMode, c.valuesOnly);
  }
}

// The distance and one optimal coupling by the plan (whose call has
// withPath set): path must already hold NA in its 2 * (nP + nQ) slots;
// writes the pairs and their count. R's NA when scratch cannot be had.
double pathOf(const Plan &plan, int *path, int *pathLength);

}  // namespace frechet
}  // namespace quorvel

#endif
