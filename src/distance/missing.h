// The missing-value rules of distance, each named once: for one pair here,
// for a vector of pairs in scans-inl.h (bothFiniteLanes, neitherNaNLanes).
// Each method names the rule it uses.
#ifndef QUORVEL_DISTANCE_MISSING_H
#define QUORVEL_DISTANCE_MISSING_H

#include "../host.h"

#include <cmath>

namespace quorvel {
namespace distance {

// Euclidean, Manhattan, Minkowski and binary use a pair only when R_finite
// holds for both values: NA, NaN and both infinities leave it out.
inline bool bothFinite(double a, double b) { return hostFinite(a) && hostFinite(b); }

// Maximum and Canberra leave out only pairs with a NaN (R's NA is one):
// infinities take part.
inline bool neitherNaN(double a, double b) { return !std::isnan(a) && !std::isnan(b); }

}  // namespace distance
}  // namespace quorvel

#endif
