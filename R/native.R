# The native module's calls and limits. The symbols C_distance,
# C_distFrechet and C_pathFrechet are bound once by useDynLib() in NAMESPACE.
# Callers hand in doubles they have already checked and coerced; lengths are
# taken from the vectors, never from the user, so no call can read past a
# vector. qdist's pair loops (pair_values() in parallel.R) call .C inline:
# through a function a pair, bench.R measured qdist 2.3 to 2.7 times slower.

# The module's selector for each pointwise method (Minkowski passes its order).
pointwise_power <- c(euclidean = 2, manhattan = 1, maximum = Inf, canberra = -1, binary = -2)

# The module's limits: cells of one grid are counted in a 32-bit int, and so
# are the slots of a path.
max_cells <- .Machine$integer.max

native_frechet <- function(P, Q, max_mode, values_only) {
  .C(C_distFrechet, P, Q, length(P), length(Q), max_mode, values_only, double(1),
     NAOK = TRUE)[[7L]]
}

# One optimal coupling: the distance and the 1-based pairs (i, j) from the
# first pair of time points to the last.
native_path <- function(P, Q, max_mode, values_only) {
  nP <- length(P)
  nQ <- length(Q)
  out <- .C(C_pathFrechet, P, Q, nP, nQ, max_mode, values_only, double(1),
            integer(2 * (nP + nQ)), integer(1), NAOK = TRUE)
  pairs <- out[[8L]][seq_len(2L * out[[9L]])]
  back <- seq.int(length(pairs) - 1L, 1L, by = -2L)
  list(distance = out[[7L]], index1 = pairs[back] + 1L, index2 = pairs[back + 1L] + 1L)
}
