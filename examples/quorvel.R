# R wrappers for the three entry points, as a user of the module calls them.
# Source this file after dyn.load("quorvel.so").

# Pointwise distance of two trajectories of equal length. power: 2 Euclidean,
# 1 Manhattan, Inf maximum, -1 Canberra, -2 binary, anything else Minkowski.
q_distance <- function(a, b, power = 2) {
  stopifnot(length(a) == length(b))
  .C("distance", as.double(a), as.double(b), as.integer(length(a)), as.double(power),
     result = double(1), NAOK = TRUE, PACKAGE = "quorvel")$result
}

# Discrete Frechet distance (maxMode = TRUE) or dynamic time warping (FALSE);
# valuesOnly = FALSE compares (time, value) points.
q_distFrechet <- function(P, Q, maxMode = TRUE, valuesOnly = TRUE) {
  .C("distFrechet", as.double(P), as.double(Q), as.integer(length(P)), as.integer(length(Q)),
     as.integer(maxMode), as.integer(valuesOnly), result = double(1),
     NAOK = TRUE, PACKAGE = "quorvel")$result
}

# The same distance with one optimal coupling: a two-column matrix of 1-based
# indices into P and Q, from the first pair of time points to the last.
q_pathFrechet <- function(P, Q, maxMode = TRUE, valuesOnly = TRUE) {
  out <- .C("pathFrechet", as.double(P), as.double(Q), as.integer(length(P)),
            as.integer(length(Q)), as.integer(maxMode), as.integer(valuesOnly),
            result = double(1), path = integer(2 * (length(P) + length(Q))),
            pathLength = integer(1), NAOK = TRUE, PACKAGE = "quorvel")
  pairs <- matrix(out$path[seq_len(2 * out$pathLength)], ncol = 2, byrow = TRUE,
                  dimnames = list(NULL, c("P", "Q")))
  list(distance = out$result, coupling = pairs[rev(seq_len(nrow(pairs))), , drop = FALSE] + 1L)
}

# All pairwise distances of the rows of m (or of a list of trajectories).
q_matrix <- function(x, fun, ...) {
  rows <- if (is.list(x)) x else setNames(lapply(seq_len(nrow(x)), function(i) x[i, ]), rownames(x))
  n <- length(rows)
  d <- matrix(0, n, n, dimnames = list(names(rows), names(rows)))
  for (i in seq_len(n)) for (j in seq_len(n)) d[i, j] <- fun(rows[[i]], rows[[j]], ...)
  d
}
