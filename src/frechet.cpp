// distFrechet and pathFrechet: coupling distances by dynamic programming over
// the grid of all pairs of time points. This file is the boundary: limits,
// default outputs, scratch, the choice of kernel, and the walk back along the
// recorded directions.
#include "exact_fp.h"

#include "quorvel.h"
#include "cpu.h"
#include "host.h"
#include "frechet/grid.h"
#include "frechet/kernel_choice.h"
#include "frechet/sweep.h"
#include "frechet/wavefront.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

bool allFinite(const double *t, int n) {
  bool finite = true;
  for (int k = 0; k < n; ++k) finite &= hostFinite(t[k]);
  return finite;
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

// ---- wavefront (finite input) ----------------------------------------------

WavefrontJob wavefrontJob(const double *P, const double *Q, int nP, int nQ, bool maxMode,
                          bool valuesOnly) {
  const bool transposed = nQ < nP;
  WavefrontJob job{};
  job.X = transposed ? Q : P;
  job.Y = transposed ? P : Q;
  job.nX = transposed ? nQ : nP;
  job.nY = transposed ? nP : nQ;
  job.transposed = transposed;
  job.maxMode = maxMode;
  job.valuesOnly = valuesOnly;
  return job;
}

double runWavefront(Kernel kernel, const WavefrontJob &job) {
  switch (kernel) {
#if defined(QUORVEL_X86_64)
    case Kernel::wavefrontAvx2:
      return wavefrontAvx2(job);
    case Kernel::wavefrontSse2:
      return wavefrontSse2(job);
#elif defined(__aarch64__)
    case Kernel::wavefrontNeon:
      return wavefrontNeon(job);
#endif
    default:
      return wavefrontPortable(job);
  }
}

// The wavefront's codes: interior cells only; the first row and column
// always step along themselves, as their stored codes would say. The fill
// stores DIR_P as bit 0 and DIR_Q as bit 1, DIR_BOTH as neither.
static_assert(DIR_BOTH == 0 && DIR_P == 1 && DIR_Q == 2,
              "the wavefront's two-bit codes are the direction codes");
struct DiagonalCodes {
  const WavefrontJob &job;
  unsigned operator()(int i, int j) const {
    if (i == 0) return DIR_Q;
    if (j == 0) return DIR_P;
    return job.transposed ? wavefrontCode(job.codes, job.nX, job.nY, j, i)
                          : wavefrontCode(job.codes, job.nX, job.nY, i, j);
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

}  // namespace

Kernel chooseKernel(const double *P, int nP, const double *Q, int nQ) {
  if (!allFinite(P, nP) || !allFinite(Q, nQ)) return Kernel::lineSweep;
#if defined(QUORVEL_X86_64)
  const std::int64_t cells = static_cast<std::int64_t>(nP) * nQ;
  return cpuHasAvx2For(cells, kCpuProbeMinCells) ? Kernel::wavefrontAvx2 : Kernel::wavefrontSse2;
#elif defined(__aarch64__)
  return Kernel::wavefrontNeon;
#else
  return Kernel::wavefrontPortable;
#endif
}

double distFrechetWith(Kernel kernel, const double *P, const double *Q, int nP, int nQ,
                       bool maxMode, bool valuesOnly) {
  if (kernel == Kernel::lineSweep) {
    double *line = static_cast<double *>(std::malloc(sizeof(double) * shortSide(nP, nQ)));
    if (!line) return hostNaReal();
    const double value =
        sweepAny<MinOfNeighbours>(P, Q, nP, nQ, maxMode, valuesOnly, line, nullptr);
    std::free(line);
    return value;
  }
  WavefrontJob job = wavefrontJob(P, Q, nP, nQ, maxMode, valuesOnly);
  job.scratch =
      static_cast<double *>(std::malloc(sizeof(double) * wavefrontScratchDoubles(job.nX)));
  if (!job.scratch) return hostNaReal();
  const double value = runWavefront(kernel, job);
  std::free(job.scratch);
  return value;
}

double pathFrechetWith(Kernel kernel, const double *P, const double *Q, int nP, int nQ,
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
  WavefrontJob job = wavefrontJob(P, Q, nP, nQ, maxMode, valuesOnly);
  job.scratch =
      static_cast<double *>(std::malloc(sizeof(double) * wavefrontScratchDoubles(job.nX)));
  job.codes = static_cast<unsigned char *>(allocateScratch(wavefrontCodeBytes(job.nX, job.nY)));
  if (!job.scratch || !job.codes) {
    std::free(job.scratch);
    std::free(job.codes);
    return hostNaReal();
  }
  value = runWavefront(kernel, job);
  *pathLength = walkBack(DiagonalCodes{job}, nP, nQ, path);
  std::free(job.scratch);
  std::free(job.codes);
  return value;
}

}  // namespace frechet
}  // namespace quorvel

// Scratch: O(min(lengthP, lengthQ)) doubles. O(lengthP * lengthQ) time.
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
  *result = distFrechetWith(chooseKernel(trajP, nP, trajQ, nQ), trajP, trajQ, nP, nQ, *maxMode != 0,
                            *valuesOnly != 0);
}

// Scratch: two bits per cell (one byte when an input holds NaN or an
// infinity) plus O(min(lengthP, lengthQ)) doubles. O(lengthP * lengthQ) time.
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
    const int na = hostNaInt();
    for (std::int64_t s = 0; s < slots; ++s) path[s] = na;
  }
  if (!gridFits(nP, nQ) || slots > INT_MAX) {
    *result = hostNaReal();
    return;
  }
  *result = 0.0;
  *result = pathFrechetWith(chooseKernel(trajP, nP, trajQ, nQ), trajP, trajQ, nP, nQ, *maxMode != 0,
                            *valuesOnly != 0, path, pathLength);
}
