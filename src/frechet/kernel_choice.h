// The fill kernels and how a call picks one. Each computes exactly the bits
// of the literal cell-by-cell reading; they differ only in speed and in
// which inputs they accept.
#ifndef QUORVEL_FRECHET_KERNEL_CHOICE_H
#define QUORVEL_FRECHET_KERNEL_CHOICE_H

namespace quorvel {
namespace frechet {

enum class Kernel {
  lineSweep,          // any input: NaN and infinities follow the host's rules
  wavefrontPortable,  // finite inputs, a cell at a time in plain C++ (other CPUs)
  wavefrontSse2,      // finite inputs, x86-64
  wavefrontAvx2,      // finite inputs, CPUs with AVX2
  wavefrontNeon,      // finite inputs, arm64
};

// A pure choice from the inputs and the CPU; nothing is cached. Where asking
// the CPU takes a cpuid probe (cpu.h), only grids of kCpuProbeMinCells cells
// or more ask: the fastest fill (values, max, AVX2) takes about 0.4 ns a
// cell, so the 2 us probe is 1% of 500,000 cells; the limit leaves room for
// noise.
Kernel chooseKernel(const double *P, int nP, const double *Q, int nQ);
constexpr long long kCpuProbeMinCells = 1000000;

// What the entry points compute once the limits are checked (1 <= nP, nQ
// and nP * nQ <= INT_MAX), with the kernel given: R's NA when scratch cannot
// be had. pathFrechetWith writes the pairs and their count; path must already
// hold NA in its 2 * (nP + nQ) slots.
double distFrechetWith(Kernel kernel, const double *P, const double *Q, int nP, int nQ,
                       bool maxMode, bool valuesOnly);
double pathFrechetWith(Kernel kernel, const double *P, const double *Q, int nP, int nQ,
                       bool maxMode, bool valuesOnly, int *path, int *pathLength);

}  // namespace frechet
}  // namespace quorvel

#endif
