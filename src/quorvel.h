// quorvel: distances between trajectories, called from R through .C.
//
// Every argument is a pointer to the first element of an R vector; nothing is
// returned. The entry points keep no state, print nothing, allocate nothing
// that outlives the call and never throw. Results are bit-for-bit IEEE double
// in a fixed order of operations, whatever the compiler flags.
#ifndef QUORVEL_H
#define QUORVEL_H

#if defined(_WIN32)
#define QUORVEL_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define QUORVEL_EXPORT __attribute__((visibility("default")))
#else
#define QUORVEL_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Pointwise distance of two trajectories of *nbTimes points each. *power
// selects the method: 2 Euclidean, 1 Manhattan, +Inf maximum, -1 Canberra,
// -2 binary, any other value Minkowski of that order. Writes R's NA to
// *result when no pair is usable, and for *nbTimes below 1.
QUORVEL_EXPORT void distance(const double *trajA, const double *trajB, const int *nbTimes,
                             const double *power, double *result);

// Discrete Frechet distance (*maxMode != 0) or dynamic time warping
// (*maxMode == 0) of trajP (*lengthP points) and trajQ (*lengthQ points).
// Point cost |P[i] - Q[j]| (*valuesOnly != 0) or the Euclidean distance of
// (i, P[i]) and (j, Q[j]). NA, NaN and Inf are not looked for: a NaN result
// is the NaN the arithmetic made (R's NA when that is the one carried). Writes
// R's NA for lengths below 1, more than 2147483647 cells, or scratch that
// cannot be had.
QUORVEL_EXPORT void distFrechet(const double *trajP, const double *trajQ, const int *lengthP,
                                const int *lengthQ, const int *maxMode, const int *valuesOnly,
                                double *result);

// As distFrechet, plus one optimal coupling: 0-based pairs (i, j) in
// path[2k], path[2k + 1], from (*lengthP - 1, *lengthQ - 1) back to (0, 0);
// *pathLength pairs, the remaining slots of the 2 * (*lengthP + *lengthQ)
// hold NA_integer_.
QUORVEL_EXPORT void pathFrechet(const double *trajP, const double *trajQ, const int *lengthP,
                                const int *lengthQ, const int *maxMode, const int *valuesOnly,
                                double *result, int *path, int *pathLength);

#ifdef __cplusplus
}
#endif

#endif
