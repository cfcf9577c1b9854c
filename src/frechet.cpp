// distFrechet and pathFrechet: coupling distances by dynamic programming over
// the grid of all pairs of time points. This file is the boundary: limits,
// default outputs, scratch, the plan of the call (kernel_choice.h), and the
// walk back along the recorded directions.
#include "exact_fp.h"

#include "quorvel.h"
#include "cpu.h"
#include "host.h"
#include "frechet/grid.h"
#include "frechet/band.h"
#include "frechet/kernel_choice.h"
#include "frechet/roots.h"
#include "frechet/sweep.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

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

template <bool MaxMode, bool ValuesOnly, class Rule>
double sweepLongSide(const double *P, const double *Q, int nP, int nQ, double *line,
                     unsigned char *dirMatrix) {
  return sweepsByColumn(nP, nQ)
             ? sweep<MaxMode, ValuesOnly, true, Rule>(P, Q, nP, nQ, line, dirMatrix)
             : sweep<MaxMode, ValuesOnly, false, Rule>(P, Q, nP, nQ, line, dirMatrix);
}

template <class Rule>
double sweepAny(const double *P, const double *Q, int nP, int nQ, bool maxMode, bool valuesOnly,
                double *line, unsigned char *dirMatrix) {
  if (maxMode) {
    return valuesOnly ? sweepLongSide<true, true, Rule>(P, Q, nP, nQ, line, dirMatrix)
                      : sweepLongSide<true, false, Rule>(P, Q, nP, nQ, line, dirMatrix);
  }
  return valuesOnly ? sweepLongSide<false, true, Rule>(P, Q, nP, nQ, line, dirMatrix)
                    : sweepLongSide<false, false, Rule>(P, Q, nP, nQ, line, dirMatrix);
}

inline int shortSide(int nP, int nQ) { return nQ <= nP ? nQ : nP; }

// The sweep's codes: one byte per cell, line by line.
struct LineCodes {
  const unsigned char *dirMatrix;
  std::ptrdiff_t rowStride, colStride;
  LineCodes(const unsigned char *d, int nP, int nQ)
      : dirMatrix(d),
        rowStride(sweepsByColumn(nP, nQ) ? 1 : nQ),
        colStride(sweepsByColumn(nP, nQ) ? nP : 1) {}
  unsigned operator()(int i, int j) const { return dirMatrix[i * rowStride + j * colStride]; }
};

// ---- bands (finite input) -------------------------------------------------

BandJob bandJob(const Plan &plan, const double *P, const double *Q, int nP, int nQ, bool maxMode,
                bool valuesOnly) {
  const bool transposed = nQ < nP;
  BandJob job{};
  job.X = transposed ? Q : P;
  job.Y = transposed ? P : Q;
  job.nX = transposed ? nQ : nP;
  job.nY = transposed ? nP : nQ;
  job.transposed = transposed;
  job.maxMode = maxMode;
  job.valuesOnly = valuesOnly;
  job.roots = plan.roots;
  return job;
}

// The bands' codes: interior cells only; the first row and column always
// step along themselves, as their stored codes would say.
static_assert(DIR_BOTH == 0 && DIR_P == 1 && DIR_Q == 2, "bandCode returns the direction codes");
template <int Lanes>
struct BandCodes {
  const BandJob &job;
  unsigned operator()(int i, int j) const {
    if (i == 0) return DIR_Q;
    if (j == 0) return DIR_P;
    return job.transposed ? bandCode(job.codes, job.nY, Lanes, j, i)
                          : bandCode(job.codes, job.nY, Lanes, i, j);
  }
};

// ---- walk back and results -------------------------------------------------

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

// ---- the plan --------------------------------------------------------------

#if defined(QUORVEL_HAVE_AVX512)
// Whether a small grid of nX rows takes AVX-512's fills. Their band is 16,
// 24 or 32 rows tall: from 13 rows on it is no taller than AVX2's, and wins
// with either cost; from 9 rows on, taller than AVX2's band of 12, it still
// wins for values alone (make bench, "AVX-512 / AVX2" rows).
constexpr bool avx512SmallRows(int nX, bool valuesOnly) { return nX > (valuesOnly ? 8 : 12); }
#endif

// The fills a CPU of these sets runs for a grid whose shorter side is nX,
// `small` when the small-grid fills take the call.
[[gnu::always_inline]] inline const Fills *fillsFor(bool small, int nX, bool valuesOnly,
                                                    CpuSets sets) {
#if defined(QUORVEL_X86_64)
#if defined(QUORVEL_HAVE_AVX512)
  if ((!small || avx512SmallRows(nX, valuesOnly)) && (sets & cpuBit(CpuSet::avx512))) {
    return &kAvx512Fills;
  }
#endif
  (void)nX, (void)valuesOnly;
  return sets & cpuBit(CpuSet::avx2) ? &kAvx2Fills : &kSse2Fills;
#elif defined(__aarch64__)
  (void)small, (void)nX, (void)valuesOnly, (void)sets;
  return &kNeonFills;
#else
  (void)small, (void)nX, (void)valuesOnly, (void)sets;
  return &kPortableFills;
#endif
}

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

// The time-and-value cost's roots for a CPU of these sets.
RootsFn rootsFor(CpuSets sets) {
#if defined(QUORVEL_SQRT_ROOTS)
  if ((sets & cpuBit(CpuSet::avx2Fma)) && powIsTheMathLibrarys()) {
#if defined(QUORVEL_SQRT_ROOTS_AVX512)
    if (sets & cpuBit(CpuSet::avx512)) return sqrtRootsAvx512;
#endif
    return sqrtRoots;
  }
#else
  (void)sets;
#endif
  return powRoots;
}

[[gnu::always_inline]] inline Route routeBySize(int nP, int nQ, bool withPath, bool valuesOnly) {
  const int nX = shortSide(nP, nQ);
  if (!withPath && nX <= kSmallRows) {
    return valuesOnly ? Route::smallValues : Route::small;
  }
  // The bands' scratch grows with the longer side; the line sweep's does not.
  return nP + nQ - nX > kBandLongSide ? Route::lineSweep : Route::bands;
}

// choosePlan, inlined into the entry points: the small grids' calls are
// short enough that each step on their way shows.
[[gnu::always_inline]] inline Plan planFor(const double *P, int nP, const double *Q, int nQ,
                                           bool withPath, bool valuesOnly) {
  // The CPU is asked once for the fills and the roots alike.
  const CpuSets sets = cpuSets(static_cast<long long>(nP) * nQ, kCpuProbeMinCells);
  const int nX = shortSide(nP, nQ);
  const bool small = !withPath && nX <= kSmallRows;
  const Fills *fills = fillsFor(small, nX, valuesOnly, sets);
  // The small fills test every value before they start. Distances take
  // infinities that give no NaN cost, paths finite values alone.
  const Route route = small || (withPath ? fills->allFinite(P, nP, Q, nQ)
                                         : fills->costsAreNumbers(P, nP, Q, nQ))
                          ? routeBySize(nP, nQ, withPath, valuesOnly)
                          : Route::lineSweep;
  // Values alone and the line sweep take no roots of ours.
  if (route == Route::lineSweep) return {route, nullptr, powRoots};
  return {route, fills, valuesOnly ? powRoots : rootsFor(sets)};
}

}  // namespace

Plan choosePlan(const double *P, int nP, const double *Q, int nQ, bool withPath, bool valuesOnly) {
  return planFor(P, nP, Q, nQ, withPath, valuesOnly);
}

Route routeFor(int nP, int nQ, bool withPath, bool valuesOnly) {
  return routeBySize(nP, nQ, withPath, valuesOnly);
}

RootsFn chooseRoots(long long cells) { return rootsFor(cpuSets(cells, kCpuProbeMinCells)); }

// ---- distance --------------------------------------------------------------

namespace {

[[gnu::noinline]] double distFrechetSwept(const double *P, const double *Q, int nP, int nQ,
                                          bool maxMode, bool valuesOnly) {
  double value;
  if (sharedNaNCost(P, nP, Q, nQ, valuesOnly, &value)) return value;
  double *line = static_cast<double *>(std::malloc(sizeof(double) * shortSide(nP, nQ)));
  if (!line) return hostNaReal();
  value = sweepAny<MinOfNeighbours>(P, Q, nP, nQ, maxMode, valuesOnly, line, nullptr);
  std::free(line);
  return value;
}

// The stack scratch of the next two stays out of the values-only small
// grids' frame, which needs none: a frame of tens of KiB costs those calls
// several nanoseconds.
[[gnu::noinline]] double distFrechetSmall(const Fills &fills, BandJob job) {
  double scratch[smallScratchDoubles()];
  job.scratch = scratch;
  return fills.small(job);
}

[[gnu::noinline]] double distFrechetBands(const Fills &fills, BandJob job) {
  double onStack[kBandStackDoubles];
  const std::size_t doubles = bandScratchDoubles(job.nY, fills.lanes);
  const bool stack = doubles <= kBandStackDoubles;
  job.scratch = stack ? onStack : static_cast<double *>(std::malloc(sizeof(double) * doubles));
  // NaN: the caller takes the line sweep, whose scratch is one line.
  if (!job.scratch) return std::numeric_limits<double>::quiet_NaN();
  const double value = fills.bands(job);
  if (!stack) std::free(job.scratch);
  return value;
}

// The distance by the plan's route, with the values-only small grids inlined
// into the entry point: they go to their fill with no job to lay out.
[[gnu::always_inline]] inline double distanceWith(const Plan &plan, const double *P,
                                                  const double *Q, int nP, int nQ, bool maxMode,
                                                  bool valuesOnly) {
  double value;
  switch (plan.route) {
    case Route::smallValues:
      value = nQ < nP ? plan.fills->smallValues(Q, P, nQ, nP, maxMode)
                      : plan.fills->smallValues(P, Q, nP, nQ, maxMode);
      break;
    case Route::small:
      value = distFrechetSmall(*plan.fills, bandJob(plan, P, Q, nP, nQ, maxMode, valuesOnly));
      break;
    case Route::bands:
      value = distFrechetBands(*plan.fills, bandJob(plan, P, Q, nP, nQ, maxMode, valuesOnly));
      break;
    default:
      return distFrechetSwept(P, Q, nP, nQ, maxMode, valuesOnly);
  }
  // NaN: a cost could be NaN (small grids), or no scratch for the bands.
  return std::isnan(value) ? distFrechetSwept(P, Q, nP, nQ, maxMode, valuesOnly) : value;
}

}  // namespace

double distFrechetWith(const Plan &plan, const double *P, const double *Q, int nP, int nQ,
                       bool maxMode, bool valuesOnly) {
  return distanceWith(plan, P, Q, nP, nQ, maxMode, valuesOnly);
}

// ---- path ------------------------------------------------------------------

// Every route but the line sweep fills bands, with their codes.
double pathFrechetWith(const Plan &plan, const double *P, const double *Q, int nP, int nQ,
                       bool maxMode, bool valuesOnly, int *path, int *pathLength) {
  double value;
  if (plan.route == Route::lineSweep) {
    const std::size_t cells = static_cast<std::size_t>(nP) * static_cast<std::size_t>(nQ);
    double *line = static_cast<double *>(std::malloc(sizeof(double) * shortSide(nP, nQ)));
    unsigned char *dirMatrix = static_cast<unsigned char *>(allocateScratch(cells));
    if (!line || !dirMatrix) {
      std::free(line);
      std::free(dirMatrix);
      return hostNaReal();
    }
    value = sweepAny<ChosenNeighbour>(P, Q, nP, nQ, maxMode, valuesOnly, line, dirMatrix);
    *pathLength = walkBack(LineCodes(dirMatrix, nP, nQ), nP, nQ, path);
    std::free(line);
    std::free(dirMatrix);
    return value;
  }
  const Fills &fills = *plan.fills;
  BandJob job = bandJob(plan, P, Q, nP, nQ, maxMode, valuesOnly);
  job.scratch =
      static_cast<double *>(std::malloc(sizeof(double) * bandScratchDoubles(job.nY, fills.lanes)));
  job.codes = static_cast<std::uint32_t *>(
      allocateScratch(sizeof(std::uint32_t) * bandCodeWords(job.nX, job.nY, fills.lanes)));
  if (!job.scratch || !job.codes) {
    std::free(job.scratch);
    std::free(job.codes);
    return hostNaReal();
  }
  value = fills.bands(job);
  // The lane count a constant of each walk: its bit positions cost no division.
  switch (fills.lanes) {
    case 8:
      *pathLength = walkBack(BandCodes<8>{job}, nP, nQ, path);
      break;
    case 4:
      *pathLength = walkBack(BandCodes<4>{job}, nP, nQ, path);
      break;
    case 2:
      *pathLength = walkBack(BandCodes<2>{job}, nP, nQ, path);
      break;
    default:
      *pathLength = walkBack(BandCodes<1>{job}, nP, nQ, path);
  }
  std::free(job.scratch);
  std::free(job.codes);
  return value;
}

}  // namespace frechet
}  // namespace quorvel
// Scratch: about eight doubles a point of the longer trajectory, sixteen with
// AVX-512 (on the stack for a longer side up to 319, 127 with AVX-512); for a shorter side up to
// 32, none for values alone and 11 KiB on the stack for the time-and-value cost; a line of the
// shorter side when an input holds NaN, or infinities of one sign in both. O(lengthP * lengthQ)
// time.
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
  *result = 0.0;
  const bool values = *valuesOnly != 0;
  *result = distanceWith(planFor(trajP, nP, trajQ, nQ, false, values), trajP, trajQ, nP, nQ,
                         *maxMode != 0, values);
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
  *result = 0.0;
  const bool values = *valuesOnly != 0;
  *result = pathFrechetWith(planFor(trajP, nP, trajQ, nQ, true, values), trajP, trajQ, nP, nQ,
                            *maxMode != 0, values, path, pathLength);
}
