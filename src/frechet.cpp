// distFrechet and pathFrechet: coupling distances by dynamic programming over
// the grid of all pairs of time points. This file is the boundary: limits,
// default outputs, scratch, the routes of the plan (frechet/plan.h), and the
// walk back along the recorded directions.
#include "exact_fp.h"

#include "quorvel.h"
#include "host.h"
#include "frechet/grid.h"
#include "frechet/band.h"
#include "frechet/plan.h"
#include "frechet/roots.h"
#include "frechet/sweep.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(QUORVEL_SQRT_ROOTS)
#include <dlfcn.h>
#include <gnu/lib-names.h>
#include <link.h>

#include <cstring>
#endif

namespace quorvel {
namespace frechet {
namespace {

// ---- scratch ---------------------------------------------------------------

// Large direction arrays ask for transparent huge pages: the first touch of
// fresh memory costs more per byte than the fill itself on small pages.
void *allocateScratch(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const std::size_t hugePage = std::size_t{2} << 20;
  if (bytes >= 2 * hugePage) {
    void *p = nullptr;
    if (posix_memalign(&p, hugePage, bytes) != 0) return nullptr;
    madvise(p, bytes, MADV_HUGEPAGE);  // a hint: failure changes nothing
    return p;
  }
#endif
  return std::malloc(bytes);
}

// ---- line sweep (any input) ------------------------------------------------

// The sweep's lines span the kernel's rows X, the shorter side: columns of
// the caller's grid unless transposed.
template <bool MaxMode, bool ValuesOnly, class Rule>
double sweepLines(const Call &c, double *line, unsigned char *dirMatrix) {
  return c.transposed
             ? sweep<MaxMode, ValuesOnly, false, Rule>(c.P, c.Q, c.nP, c.nQ, line, dirMatrix)
             : sweep<MaxMode, ValuesOnly, true, Rule>(c.P, c.Q, c.nP, c.nQ, line, dirMatrix);
}

template <class Rule>
double sweepAny(const Call &c, double *line, unsigned char *dirMatrix) {
  if (c.maxMode) {
    return c.valuesOnly ? sweepLines<true, true, Rule>(c, line, dirMatrix)
                        : sweepLines<true, false, Rule>(c, line, dirMatrix);
  }
  return c.valuesOnly ? sweepLines<false, true, Rule>(c, line, dirMatrix)
                      : sweepLines<false, false, Rule>(c, line, dirMatrix);
}

// The sweep's codes: one byte per cell, line by line.
struct LineCodes {
  const unsigned char *dirMatrix;
  std::ptrdiff_t rowStride, colStride;
  LineCodes(const unsigned char *d, const Call &c)
      : dirMatrix(d), rowStride(c.transposed ? c.nQ : 1), colStride(c.transposed ? 1 : c.nP) {}
  unsigned operator()(int i, int j) const { return dirMatrix[i * rowStride + j * colStride]; }
};

// ---- bands (finite input) -------------------------------------------------

#if defined(QUORVEL_SQRT_ROOTS)
// Whether the pow this module calls is the math library's own (libm.so.6),
// whose error bound the square roots rely on (roots.h): another math library
// put in front of it (LD_PRELOAD, or linked before it) may round otherwise.
// Asked of the loader at the call, by the object that holds the address pow
// resolved to: a lookup of about 5 ns, with no lock (glibc 2.35 and later).
// Where that cannot be asked, the answer is no.
bool powIsTheMathLibrarys() {
#if __GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35)
  const auto pow = static_cast<double (*)(double, double)>(&::pow);
  dl_find_object found;
  if (_dl_find_object(reinterpret_cast<void *>(pow), &found) != 0) return false;
  const char *path = found.dlfo_link_map->l_name;
  const char *name = std::strrchr(path, '/');
  return std::strcmp(name ? name + 1 : path, LIBM_SO) == 0;
#else
  return false;
#endif
}
#endif

// The roots a time-and-value job takes: the plan's square roots only where
// pow is the math library's own, else a pow a cell.
RootsFn rootsWithThisPow(RootsFn roots) {
#if defined(QUORVEL_SQRT_ROOTS)
  if (roots != powRoots && !powIsTheMathLibrarys()) return powRoots;
#endif
  return roots;
}

BandJob bandJob(const Call &call, RootsFn roots) {
  BandJob job{};
  job.X = call.X;
  job.Y = call.Y;
  job.nX = call.nX;
  job.nY = call.nY;
  job.roots = call.valuesOnly ? roots : rootsWithThisPow(roots);
  return job;
}

// The bands' codes: interior cells only; the first row and column always
// step along themselves, as their stored codes would say.
static_assert(DIR_BOTH == 0 && DIR_P == 1 && DIR_Q == 2, "bandCode returns the direction codes");
template <int Lanes>
struct BandCodes {
  const BandJob &job;
  bool transposed;
  unsigned operator()(int i, int j) const {
    if (i == 0) return DIR_Q;
    if (j == 0) return DIR_P;
    return transposed ? bandCode(job.codes, job.nY, Lanes, j, i)
                      : bandCode(job.codes, job.nY, Lanes, i, j);
  }
};

// ---- walk back -------------------------------------------------------------

// Follows the codes from the last cell to (0, 0), writing pair k to
// path[2k], path[2k + 1]. Returns the number of pairs.
template <class Codes>
int walkBack(const Codes &code, int nP, int nQ, int *path) {
  int i = nP - 1;
  int j = nQ - 1;
  int pairs = 0;
  path[0] = i;
  path[1] = j;
  while (i > 0 || j > 0) {
    const unsigned c = code(i, j);
    if (c == DIR_Q) {
      --j;
    } else if (c == DIR_P) {
      --i;
    } else {
      --i;
      --j;
    }
    ++pairs;
    path[2 * pairs] = i;
    path[2 * pairs + 1] = j;
  }
  return pairs + 1;
}

// ---- distance --------------------------------------------------------------

double sweptDistance(const Call &call) {
  double value;
  if (sharedNaNCost(call.P, call.nP, call.Q, call.nQ, call.valuesOnly, &value)) return value;
  double *line = static_cast<double *>(std::malloc(sizeof(double) * call.nX));
  if (!line) return hostNaReal();
  value = sweepAny<MinOfNeighbours>(call, line, nullptr);
  std::free(line);
  return value;
}

}  // namespace

[[gnu::noinline]] double sweptDistance(const double *P, const double *Q, int nP, int nQ,
                                       bool maxMode, bool valuesOnly) {
  return sweptDistance(callOf(P, nP, Q, nQ, maxMode, valuesOnly, false));
}

// The stack scratch of the next two stays out of the values-only small
// grids' frame, which needs none: a frame of tens of KiB costs those calls
// several nanoseconds.
[[gnu::noinline]] double smallDistance(const double *P, const double *Q, int nP, int nQ,
                                       bool maxMode, SmallFill fill, RootsFn roots) {
  const Call call = callOf(P, nP, Q, nQ, maxMode, false, false);
  double scratch[smallScratchDoubles()];
  BandJob job = bandJob(call, roots);
  job.scratch = scratch;
  const SmallResult small = fill(job);
  return small.filled ? small.value : sweptDistance(call);
}

// Without scratch for the bands, the line sweep, whose scratch is one line.
[[gnu::noinline]] double bandsDistance(const double *P, const double *Q, int nP, int nQ,
                                       bool maxMode, bool valuesOnly, BandFill fill, int lanes,
                                       RootsFn roots) {
  const Call call = callOf(P, nP, Q, nQ, maxMode, valuesOnly, false);
  double onStack[kBandStackDoubles];
  BandJob job = bandJob(call, roots);
  const std::size_t doubles = bandScratchDoubles(job.nY, lanes);
  const bool stack = doubles <= kBandStackDoubles;
  job.scratch = stack ? onStack : static_cast<double *>(std::malloc(sizeof(double) * doubles));
  if (!job.scratch) return sweptDistance(call);
  const double value = fill(job);
  if (!stack) std::free(job.scratch);
  return value;
}

// ---- path ------------------------------------------------------------------

namespace {

double sweptPath(const Call &call, int *path, int *pathLength) {
  const std::size_t cells = static_cast<std::size_t>(call.nP) * static_cast<std::size_t>(call.nQ);
  double *line = static_cast<double *>(std::malloc(sizeof(double) * call.nX));
  unsigned char *dirMatrix = static_cast<unsigned char *>(allocateScratch(cells));
  if (!line || !dirMatrix) {
    std::free(line);
    std::free(dirMatrix);
    return hostNaReal();
  }
  const double value = sweepAny<ChosenNeighbour>(call, line, dirMatrix);
  *pathLength = walkBack(LineCodes(dirMatrix, call), call.nP, call.nQ, path);
  std::free(line);
  std::free(dirMatrix);
  return value;
}

}  // namespace

// Every route but the line sweep fills bands, with their codes.
double pathOf(const Plan &plan, int *path, int *pathLength) {
  const Call &call = plan.call;
  if (plan.route == Route::lineSweep) return sweptPath(call, path, pathLength);
  const int lanes = plan.target->fills.lanes;
  BandJob job = bandJob(call, plan.roots);
  job.scratch =
      static_cast<double *>(std::malloc(sizeof(double) * bandScratchDoubles(job.nY, lanes)));
  job.codes = static_cast<std::uint32_t *>(
      allocateScratch(sizeof(std::uint32_t) * bandCodeWords(job.nX, job.nY, lanes)));
  if (!job.scratch || !job.codes) {
    std::free(job.scratch);
    std::free(job.codes);
    return hostNaReal();
  }
  const double value = plan.bands(job);
  // The lane count a constant of each walk: its bit positions cost no division.
  switch (lanes) {
    case 8:
      *pathLength = walkBack(BandCodes<8>{job, call.transposed}, call.nP, call.nQ, path);
      break;
    case 4:
      *pathLength = walkBack(BandCodes<4>{job, call.transposed}, call.nP, call.nQ, path);
      break;
    case 2:
      *pathLength = walkBack(BandCodes<2>{job, call.transposed}, call.nP, call.nQ, path);
      break;
    default:
      *pathLength = walkBack(BandCodes<1>{job, call.transposed}, call.nP, call.nQ, path);
  }
  std::free(job.scratch);
  std::free(job.codes);
  return value;
}

}  // namespace frechet
}  // namespace quorvel
// Scratch: about eight doubles a point of the longer trajectory, sixteen with
// AVX-512, on the stack for the shorter lengths band.h sizes it for; for the
// small grids (kSmallGridRows, band.h), none for values alone and
// smallScratchDoubles() on the stack for the time-and-value cost; a line of
// the shorter side when an input holds NaN, or infinities of one sign in
// both. O(lengthP * lengthQ) time.
extern "C" void distFrechet(const double *trajP, const double *trajQ, const int *lengthP,
                            const int *lengthQ, const int *maxMode, const int *valuesOnly,
                            double *result) {
  using namespace quorvel;
  using namespace quorvel::frechet;
  const int nP = *lengthP;
  const int nQ = *lengthQ;
  if (!gridFits(nP, nQ)) {
    *result = hostNaReal();
    return;
  }
  *result = 0.0;  // first, as the contract orders: an input that shares the slot reads it
  const Target &target = targetFor(nP, nQ);
  const Call call = callOf(trajP, nP, trajQ, nQ, *maxMode != 0, *valuesOnly != 0, false);
  *result = distanceOf(planFor(target, call));
}

// Scratch: two bits per cell (one byte when an input holds NaN or an
// infinity) plus about eight doubles a point of the longer trajectory. O(lengthP * lengthQ) time.
extern "C" void pathFrechet(const double *trajP, const double *trajQ, const int *lengthP,
                            const int *lengthQ, const int *maxMode, const int *valuesOnly,
                            double *result, int *path, int *pathLength) {
  using namespace quorvel;
  using namespace quorvel::frechet;
  const int nP = *lengthP;
  const int nQ = *lengthQ;
  const std::int64_t slots = pathSlots(nP, nQ);
  *pathLength = 0;
  if (slots > 0 && slots <= INT_MAX) {
    // Eight at a time, which R's -O2 build (no loop vectorisation) stores as
    // vectors, as -O3 does the plain loop.
    const int na = hostNaInt();
    std::int64_t s = 0;
    for (; s + 8 <= slots; s += 8) {
      for (int k = 0; k < 8; ++k) path[s + k] = na;
    }
    for (; s < slots; ++s) path[s] = na;
  }
  if (!gridFits(nP, nQ) || slots > INT_MAX) {
    *result = hostNaReal();
    return;
  }
  *result = 0.0;  // first, as the contract orders: an input that shares the slot reads it
  const Call call = callOf(trajP, nP, trajQ, nQ, *maxMode != 0, *valuesOnly != 0, true);
  *result = pathOf(planFor(targetFor(nP, nQ), call), path, pathLength);
}
