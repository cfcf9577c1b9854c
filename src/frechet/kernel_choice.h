// The fill kernels and how a call picks one. Each computes exactly the bits
// of the literal cell-by-cell reading; they differ only in speed and in
// which inputs they accept.
#ifndef QUORVEL_FRECHET_KERNEL_CHOICE_H
#define QUORVEL_FRECHET_KERNEL_CHOICE_H

namespace quorvel {
namespace frechet {

enum class Kernel {
  lineSweep,      // any input: NaN and infinities follow the host's rules
  bandPortable,   // finite inputs, bands of rows in plain C++ (other CPUs)
  bandSse2,       // finite inputs, x86-64
  bandAvx2,       // finite inputs, CPUs with AVX2
  bandAvx512,     // finite inputs, CPUs with AVX-512
  bandNeon,       // finite inputs, arm64
  smallPortable,  // distance alone, shorter side up to 32: one band, no row buffer,
  smallSse2,      //   no allocation whatever the longer side; it tests every value
  smallAvx2,      //   first and leaves inputs with NaN or infinities to the line
  smallNeon,      //   sweep
};

// How the time-and-value cost takes pow(x, 0.5).
enum class Roots {
  powEach,             // a pow call per cell
  sqrtResidual,        // sqrt, and pow only near a midpoint (roots.h)
  sqrtResidualAvx512,  // the same, eight lanes at a time
};

// Pure choices from the inputs and the CPU; nothing is cached. Where asking
// the CPU takes a cpuid probe (cpu.h), only grids of kCpuProbeMinCells cells
// or more ask: the fastest fill (values, AVX2) takes about 0.15 to 0.2 ns a
// cell, so the 2 us probe is 1% of 1,000,000 to 1,300,000 cells; the limit
// leaves room for noise.
Kernel chooseKernel(const double *P, int nP, const double *Q, int nQ, bool withPath);
Roots chooseRoots(long long cells);
constexpr long long kCpuProbeMinCells = 2000000;

// What the entry points compute once the limits are checked (1 <= nP, nQ
// and nP * nQ <= INT_MAX), with the kernel given: R's NA when scratch cannot
// be had. pathFrechetWith writes the pairs and their count; path must already
// hold NA in its 2 * (nP + nQ) slots. The small kernels compute no path.
double distFrechetWith(Kernel kernel, Roots roots, const double *P, const double *Q, int nP, int nQ,
                       bool maxMode, bool valuesOnly);
double pathFrechetWith(Kernel kernel, Roots roots, const double *P, const double *Q, int nP, int nQ,
                       bool maxMode, bool valuesOnly, int *path, int *pathLength);

}  // namespace frechet
}  // namespace quorvel

#endif
