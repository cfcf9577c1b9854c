// distFrechet and pathFrechet: coupling distances by dynamic programming over
// the grid of all pairs of time points. This file is the boundary: limits,
// default outputs, scratch, the choice of kernel, and the walk back along the
// recorded directions.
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

// ---- kernel choice ---------------------------------------------------------

// x - x is +0 for a finite x and NaN for NaN and infinities, and a NaN stays
// in a sum: four sums, so that short calls do not wait on one chain.
bool allFinite(const double *t, int n) {
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    a += t[k] - t[k];
    b += t[k + 1] - t[k + 1];
    c += t[k + 2] - t[k + 2];
    d += t[k + 3] - t[k + 3];
  }
  for (; k < n; ++k) a += t[k] - t[k];
  return (a + b) + (c + d) == 0.0;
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

BandJob bandJob(const double *P, const double *Q, int nP, int nQ, bool maxMode, bool valuesOnly,
                Roots roots) {
  const bool transposed = nQ < nP;
  BandJob job{};
  job.X = transposed ? Q : P;
  job.Y = transposed ? P : Q;
  job.nX = transposed ? nQ : nP;
  job.nY = transposed ? nP : nQ;
  job.transposed = transposed;
  job.maxMode = maxMode;
  job.valuesOnly = valuesOnly;
#if defined(QUORVEL_SQRT_ROOTS)
  job.roots = roots == Roots::sqrtResidual ? sqrtRoots : powRoots;
#else
  (void)roots;
  job.roots = powRoots;
#endif
  return job;
}

double runBands(Kernel kernel, const BandJob &job) {
  switch (kernel) {
#if defined(QUORVEL_HAVE_AVX512)
    case Kernel::bandAvx512:
      return bandAvx512(job);
#endif
#if defined(QUORVEL_X86_64)
    case Kernel::bandAvx2:
      return bandAvx2(job);
    case Kernel::bandSse2:
      return bandSse2(job);
    case Kernel::smallAvx2:
      return smallAvx2(job);
    case Kernel::smallSse2:
      return smallSse2(job);
#elif defined(__aarch64__)
    case Kernel::bandNeon:
      return bandNeon(job);
    case Kernel::smallNeon:
      return smallNeon(job);
#endif
#if defined(QUORVEL_PORTABLE_KERNELS)
    case Kernel::smallPortable:
      return smallPortable(job);
    default:
      return bandPortable(job);
#elif defined(QUORVEL_X86_64)
    default:
      return bandSse2(job);
#else
    default:
      return bandNeon(job);
#endif
  }
}

// The small kernels' values-only cost for the rows X (nX <= nY).
[[gnu::always_inline]] inline double runSmallValues(Kernel kernel, const double *X, const double *Y,
                                                    int nX, int nY, bool maxMode) {
  switch (kernel) {
#if defined(QUORVEL_X86_64)
    case Kernel::smallAvx2:
      return smallValuesAvx2(X, Y, nX, nY, maxMode);
    case Kernel::smallSse2:
      return smallValuesSse2(X, Y, nX, nY, maxMode);
#elif defined(__aarch64__)
    case Kernel::smallNeon:
      return smallValuesNeon(X, Y, nX, nY, maxMode);
#endif
    default:
#if defined(QUORVEL_PORTABLE_KERNELS)
      return smallValuesPortable(X, Y, nX, nY, maxMode);
#elif defined(QUORVEL_X86_64)
      return smallValuesSse2(X, Y, nX, nY, maxMode);
#else
      return smallValuesNeon(X, Y, nX, nY, maxMode);
#endif
  }
}

bool isSmall(Kernel kernel) {
  return kernel == Kernel::smallPortable || kernel == Kernel::smallSse2 ||
         kernel == Kernel::smallAvx2 || kernel == Kernel::smallNeon;
}

// The band kernel of the same instruction set as a small one.
Kernel bandsFor(Kernel kernel) {
  switch (kernel) {
    case Kernel::smallAvx2:
      return Kernel::bandAvx2;
    case Kernel::smallSse2:
      return Kernel::bandSse2;
    case Kernel::smallPortable:
      return Kernel::bandPortable;
    case Kernel::smallNeon:
      return Kernel::bandNeon;
    default:
      return kernel;
  }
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

// The doubles a vector of the kernel's instruction set holds.
int lanesOf(Kernel kernel) {
  switch (kernel) {
    case Kernel::bandAvx512:
      return 8;
    case Kernel::bandAvx2:
    case Kernel::smallAvx2:
      return 4;
    case Kernel::bandSse2:
    case Kernel::smallSse2:
    case Kernel::bandNeon:
    case Kernel::smallNeon:
      return 2;
    default:
      return 1;
  }
}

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

}  // namespace

namespace {

// chooseKernel, inlined into the entry point: the small grids' calls are
// short enough that each call on their way shows.
[[gnu::always_inline]] inline Kernel pickKernel(const double *P, int nP, const double *Q, int nQ,
                                                bool withPath) {
  const int nX = shortSide(nP, nQ);
  const bool small = !withPath && nX <= kSmallRows;
  // The small kernels test every value before they start.
  if (!small && (!allFinite(P, nP) || !allFinite(Q, nQ))) return Kernel::lineSweep;
  if (!small && nP + nQ - nX > kBandLongSide) return Kernel::lineSweep;
#if defined(QUORVEL_X86_64)
  const std::int64_t cells = static_cast<std::int64_t>(nP) * nQ;
  if (!small && cpuHasAvx512For(cells, kCpuProbeMinCells)) return Kernel::bandAvx512;
  if (cpuHasAvx2For(cells, kCpuProbeMinCells)) return small ? Kernel::smallAvx2 : Kernel::bandAvx2;
  return small ? Kernel::smallSse2 : Kernel::bandSse2;
#elif defined(__aarch64__)
  return small ? Kernel::smallNeon : Kernel::bandNeon;
#else
  return small ? Kernel::smallPortable : Kernel::bandPortable;
#endif
}

}  // namespace

Kernel chooseKernel(const double *P, int nP, const double *Q, int nQ, bool withPath) {
  return pickKernel(P, nP, Q, nQ, withPath);
}

Roots chooseRoots(long long cells) {
#if defined(QUORVEL_SQRT_ROOTS)
  if (cpuHasAvx2AndFmaFor(cells, kCpuProbeMinCells)) return Roots::sqrtResidual;
#else
  (void)cells;
#endif
  return Roots::powEach;
}

namespace {

[[gnu::noinline]] double distFrechetSwept(const double *P, const double *Q, int nP, int nQ,
                                          bool maxMode, bool valuesOnly) {
  double *line = static_cast<double *>(std::malloc(sizeof(double) * shortSide(nP, nQ)));
  if (!line) return hostNaReal();
  const double value = sweepAny<MinOfNeighbours>(P, Q, nP, nQ, maxMode, valuesOnly, line, nullptr);
  std::free(line);
  return value;
}

// The stack scratch of the next two stays out of the values-only small
// grids' frame, which needs none: a frame of tens of KiB costs those calls
// several nanoseconds.
[[gnu::noinline]] double runSmallWithScratch(Kernel kernel, BandJob job) {
  double scratch[smallScratchDoubles()];
  job.scratch = scratch;
  return runBands(kernel, job);
}

[[gnu::noinline]] double distFrechetBands(Kernel kernel, BandJob job) {
  double onStack[kBandStackDoubles];
  const std::size_t doubles = bandScratchDoubles(job.nY, lanesOf(kernel));
  const bool stack = doubles <= kBandStackDoubles;
  job.scratch = stack ? onStack : static_cast<double *>(std::malloc(sizeof(double) * doubles));
  // The bands' scratch grows with the longer side; the line sweep's does not.
  if (!job.scratch) return std::numeric_limits<double>::quiet_NaN();
  const double value = runBands(kernel, job);
  if (!stack) std::free(job.scratch);
  return value;
}

// Every other distance: the line sweep, the bands and the small grids'
// time-and-value costs.
[[gnu::noinline]] double distFrechetOthers(Kernel kernel, Roots roots, const double *P,
                                           const double *Q, int nP, int nQ, bool maxMode,
                                           bool valuesOnly) {
  if (kernel == Kernel::lineSweep) return distFrechetSwept(P, Q, nP, nQ, maxMode, valuesOnly);
  const BandJob job = bandJob(P, Q, nP, nQ, maxMode, valuesOnly, roots);
  const double value = isSmall(kernel) && job.nX <= kSmallRows
                           ? runSmallWithScratch(kernel, job)
                           : distFrechetBands(bandsFor(kernel), job);
  // NaN: an input holds NaN or an infinity (small kernels), or no scratch
  // for the bands.
  return std::isnan(value) ? distFrechetSwept(P, Q, nP, nQ, maxMode, valuesOnly) : value;
}

// distFrechetWith, with the values-only small grids inlined into the entry
// point: they go to their kernel with no job to lay out.
[[gnu::always_inline]] inline double distanceWith(Kernel kernel, Roots roots, const double *P,
                                                  const double *Q, int nP, int nQ, bool maxMode,
                                                  bool valuesOnly) {
  if (!valuesOnly || !isSmall(kernel) || shortSide(nP, nQ) > kSmallRows) {
    return distFrechetOthers(kernel, roots, P, Q, nP, nQ, maxMode, valuesOnly);
  }
  const double value = nQ < nP ? runSmallValues(kernel, Q, P, nQ, nP, maxMode)
                               : runSmallValues(kernel, P, Q, nP, nQ, maxMode);
  // NaN: an input holds NaN or an infinity.
  return std::isnan(value) ? distFrechetSwept(P, Q, nP, nQ, maxMode, valuesOnly) : value;
}

}  // namespace

double distFrechetWith(Kernel kernel, Roots roots, const double *P, const double *Q, int nP, int nQ,
                       bool maxMode, bool valuesOnly) {
  return distanceWith(kernel, roots, P, Q, nP, nQ, maxMode, valuesOnly);
}

double pathFrechetWith(Kernel kernel, Roots roots, const double *P, const double *Q, int nP, int nQ,
                       bool maxMode, bool valuesOnly, int *path, int *pathLength) {
  double value;
  if (kernel == Kernel::lineSweep) {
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
  BandJob job = bandJob(P, Q, nP, nQ, maxMode, valuesOnly, roots);
  kernel = bandsFor(kernel);
  job.scratch = static_cast<double *>(
      std::malloc(sizeof(double) * bandScratchDoubles(job.nY, lanesOf(kernel))));
  job.codes = static_cast<std::uint32_t *>(
      allocateScratch(sizeof(std::uint32_t) * bandCodeWords(job.nX, job.nY, lanesOf(kernel))));
  if (!job.scratch || !job.codes) {
    std::free(job.scratch);
    std::free(job.codes);
    return hostNaReal();
  }
  value = runBands(kernel, job);
  // The lane count a constant of each walk: its bit positions cost no division.
  switch (lanesOf(kernel)) {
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
// shorter side when an input holds NaN or an infinity. O(lengthP * lengthQ) time.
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
  const bool values = *valuesOnly != 0;  // no roots to take
  *result = distanceWith(pickKernel(trajP, nP, trajQ, nQ, false),
                         values ? Roots::powEach : chooseRoots(static_cast<long long>(nP) * nQ),
                         trajP, trajQ, nP, nQ, *maxMode != 0, values);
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
  *result = pathFrechetWith(pickKernel(trajP, nP, trajQ, nQ, true),
                            values ? Roots::powEach : chooseRoots(static_cast<long long>(nP) * nQ),
                            trajP, trajQ, nP, nQ, *maxMode != 0, values, path, pathLength);
}
