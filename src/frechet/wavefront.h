// The vectorised fill for grids whose inputs are all finite. Then every
// point cost and accumulated cost is a number in [+0, +Inf], never NaN and
// never -0.0, so the hardware's min and max give the bits the host's rules
// give, whatever their operand order, and left and up may change places:
// the kernel runs its anti-diagonals along the shorter trajectory.
//
// Cells on one anti-diagonal i + j = d depend only on the two before it, so
// each diagonal is computed a vector at a time with exactly the arithmetic
// of a single cell.
#ifndef QUORVEL_FRECHET_WAVEFRONT_H
#define QUORVEL_FRECHET_WAVEFRONT_H

#include <cstddef>

namespace quorvel {
namespace frechet {

// Rows of the kernel's grid are X, columns Y, with nX <= nY. transposed: X
// is Q (the kernel's rows are the caller's columns).
struct WavefrontJob {
  const double *X;
  const double *Y;
  int nX;
  int nY;
  bool transposed;
  bool maxMode;
  bool valuesOnly;
  double *scratch;       // wavefrontScratchDoubles(nX)
  unsigned char *codes;  // null for the distance alone, else wavefrontCodeBytes(nX, nY)
};

// Four diagonals of doubles, padded.
inline std::size_t wavefrontScratchDoubles(int nX) {
  return 4 * (static_cast<std::size_t>(nX) + 8);
}

// The wavefront's dirMatrix: the codes of the interior cells (i >= 1,
// j >= 1), two bits each, a fixed number of bytes per anti-diagonal: under
// half a byte per cell. The first row and column always step along themselves.
inline std::size_t wavefrontCodeStride(int nX) { return (static_cast<std::size_t>(nX) + 2) / 4; }
inline std::size_t wavefrontCodeBytes(int nX, int nY) {
  return (static_cast<std::size_t>(nX) + nY - 1) * wavefrontCodeStride(nX);
}

// The code the fill stored for interior kernel cell (i, j).
inline unsigned wavefrontCode(const unsigned char *codes, int nX, int nY, int i, int j) {
  const int d = i + j;
  const int first = d - nY + 1 > 1 ? d - nY + 1 : 1;
  const int k = i - first;
  const unsigned char byte = codes[static_cast<std::size_t>(d) * wavefrontCodeStride(nX) +
                                   static_cast<std::size_t>(k / 4)];
  return (byte >> (2 * (k % 4))) & 3u;
}

// Return the last cell's accumulated cost.
double wavefrontPortable(const WavefrontJob &job);
double wavefrontSse2(const WavefrontJob &job);
double wavefrontAvx2(const WavefrontJob &job);
double wavefrontNeon(const WavefrontJob &job);  // aarch64 only

}  // namespace frechet
}  // namespace quorvel

#endif
