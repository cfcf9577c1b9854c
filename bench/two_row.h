// The baseline a competent user writes: two rows of the accumulated costs,
// std::min and std::max, built -O3 for this machine's own instructions.
#ifndef QUORVEL_BENCH_TWO_ROW_H
#define QUORVEL_BENCH_TWO_ROW_H

double twoRowFrechet(const double *P, const double *Q, int nP, int nQ, bool maxMode);

#endif
