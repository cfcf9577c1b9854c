// The vectorised fill for grids whose inputs give no NaN cost: finite
// values, or, for the distance alone, infinities of which no sign is in both
// inputs (costsAreNumbers in finite-inl.h). Then every point cost and
// accumulated cost is a number in [+0, +Inf], never NaN and never -0.0, so
// the hardware's min and max give the bits the host's rules give, whatever
// their operand order, and left and up may change places: the kernel's rows
// are the shorter trajectory.
//
// The rows go in bands of up to 32, one row a vector lane, skewed so that
// at step s lane r holds cell (i0 + r, s - r): the cells of one step lie on
// one anti-diagonal and depend only on the two steps before, which stay in
// registers. A band reads the row above it from a buffer and writes its last
// row there for the next band. Each cell gets exactly the arithmetic of a
// single cell.
#ifndef QUORVEL_FRECHET_BAND_H
#define QUORVEL_FRECHET_BAND_H

#include "roots.h"

#include <cstddef>
#include <cstdint>

namespace quorvel {
namespace frechet {

// Replaces each of n values x by pow(x, 0.5), bit for bit (roots.h).
using RootsFn = void (*)(double *values, std::size_t n);

// Rows of the kernel's grid are X, columns Y, with nX <= nY. The fill
// called is the one of the call's mode, cost and orientation (Fills).
struct BandJob {
  const double *X;
  const double *Y;
  int nX;
  int nY;
  RootsFn roots;         // time-and-value costs other than max mode's squares
  double *scratch;       // bandScratchDoubles(nY, lanes), smallScratchDoubles() or none
  std::uint32_t *codes;  // null for the distance alone, else bandCodeWords(nX, nY, lanes)
};

// Rows a band of the general kernel holds: with eight lanes kWideBandRows,
// whose four vectors a step give the recurrence's latency work enough to
// hide in (32 registers hold them), else kBandRows.
constexpr int kBandRows = 16;
constexpr int kWideBandRows = 32;
constexpr int bandRows(int lanes) { return lanes == 8 ? kWideBandRows : kBandRows; }
// The small-grid kernel takes a shorter side up to this in one band, with
// no row buffer.
constexpr int kSmallGridRows = 32;
// Steps whose time-and-value costs are computed, and rooted, at once.
constexpr int kCostSteps = 32;

// Columns of +Inf at either end of Y as the bands read it: a band reads up
// to its height less one past either end.
constexpr int kColumnPad = kWideBandRows;
static_assert(kColumnPad >= kBandRows, "the pad covers every band");

// Y as the lanes read it and the row buffer, a vector of `lanes` doubles
// (four at the least) a column each with kColumnPad more at either end, and
// the costs of kCostSteps steps of the tallest band; one vector more, to
// start on a vector boundary.
inline std::size_t bandSlotDoubles(int lanes) { return lanes < 4 ? 4 : lanes; }
inline std::size_t bandScratchDoubles(int nY, int lanes) {
  return 2 * bandSlotDoubles(lanes) * (static_cast<std::size_t>(nY) + 2 * kColumnPad) +
         static_cast<std::size_t>(kCostSteps) * kWideBandRows + bandSlotDoubles(lanes);
}

// Longer sides take the line sweep, whose scratch does not grow with them:
// the bands' would pass 64 MiB.
constexpr int kBandLongSide = 1 << 20;

// The small-grid kernel with the time-and-value cost (values alone take
// none): the column vectors of kCostSteps steps and up to kSmallGridRows
// more, and the costs, whatever the longer side.
constexpr int kSmallColumnDoubles = 4 * (kCostSteps + 2 * kSmallGridRows);
constexpr std::size_t smallScratchDoubles() {
  return kSmallColumnDoubles + static_cast<std::size_t>(kCostSteps) * kSmallGridRows;
}
// The stack (32 KiB) holds the bands' scratch for a longer side up to 319
// (127 with AVX-512's vectors of eight).
constexpr std::size_t kBandStackDoubles = 4092;

// The directions of pathFrechet: two bits a row per band and step, in
// bandCodeWordsPerStep(lanes) 32-bit words: for lane l of vector g (which
// holds band row l * G + g, G = bandRows(lanes) / lanes) one set where the
// diagonal is the least neighbour (DIR_BOTH), else the other set for DIR_Q,
// clear for DIR_P. Vector g's bits start at 2 * lanes * g; with four lanes
// lane l's pair sits at 2 * l and 2 * l + 1 (the order AVX2 takes them in),
// else at l and lanes + l. With eight lanes bit k of a step's codes is bit
// k % 8 of its byte k / 8: bytes 2 * g and 2 * g + 1 are vector g's two
// masks as AVX-512's compares give them. Under a third of a byte per cell.
constexpr int bandCodeWordsPerStep(int lanes) { return bandRows(lanes) / 16; }
inline std::size_t bandCodeStride(int nY, int lanes) {
  return (static_cast<std::size_t>(nY) + bandRows(lanes) - 1) * bandCodeWordsPerStep(lanes);
}
inline std::size_t bandCodeWords(int nX, int nY, int lanes) {
  return (static_cast<std::size_t>(nX) + bandRows(lanes) - 1) / bandRows(lanes) *
         bandCodeStride(nY, lanes);
}

// The code the fill stored for interior kernel cell (i, j), with vectors of
// `lanes` doubles.
[[gnu::always_inline]] inline unsigned bandCode(const std::uint32_t *codes, int nY, int lanes,
                                                int i, int j) {
  const int rows = bandRows(lanes);
  const int r = i % rows;
  const int vectors = rows / lanes;
  const int g = r % vectors, l = r / vectors;
  const int diagBit = 2 * lanes * g + (lanes == 4 ? 2 * l : l);
  const int leftBit = diagBit + (lanes == 4 ? 1 : lanes);
  const std::uint32_t *step = codes +
                              static_cast<std::size_t>(i / rows) * bandCodeStride(nY, lanes) +
                              static_cast<std::size_t>(j + r) * bandCodeWordsPerStep(lanes);
  const auto bit = [&](int k) -> unsigned {
    if (lanes == 8) return reinterpret_cast<const unsigned char *>(step)[k / 8] >> k % 8 & 1u;
    return *step >> k & 1u;
  };
  if (bit(diagBit)) return 0;     // DIR_BOTH
  return bit(leftBit) ? 2u : 1u;  // DIR_Q, DIR_P
}

// One instruction set's fills (targets/*.cpp), each compiled for one mode,
// cost and orientation: the plan (plan.h) picks the one a call runs. The
// bands take inputs that give no NaN cost (finite ones for a path); each
// fill gives the last cell's accumulated cost.
using BandFill = double (*)(const BandJob &job);
// The small grids' fills take any values and test them first: where a cost
// could be NaN they fill nothing and say so.
struct SmallResult {
  double value;
  bool filled;
};
using SmallFill = SmallResult (*)(const BandJob &job);
using SmallValuesFill = SmallResult (*)(const double *X, const double *Y, int nX, int nY);
// A fill of each mode and cost: of[maxMode][valuesOnly].
struct BandFills {
  BandFill of[2][2];
};
struct Fills {
  int lanes;  // doubles a vector holds: the codes' layout and the scratch
  BandFills distanceBands;
  BandFills pathBands[2];  // [transposed]: with the codes of the caller's directions
  // The small grids (nX <= kSmallGridRows, any nY), [maxMode]: the
  // time-and-value costs with smallScratchDoubles() of scratch, and the
  // values-only cost from the arguments alone.
  SmallFill small[2];
  SmallValuesFill smallValues[2];
  // Whether every value of X and Y is finite: the paths' domain.
  bool (*allFinite)(const double *X, int nX, const double *Y, int nY);
  // Whether no cost of X against Y is NaN: the distance's domain.
  bool (*costsAreNumbers)(const double *X, int nX, const double *Y, int nY);
};

}  // namespace frechet
}  // namespace quorvel

#endif
