# The native module's calls and limits. The symbols C_distance,
# C_distFrechet and C_pathFrechet are bound once by useDynLib() in NAMESPACE.
# Callers hand in doubles they have already checked and coerced; lengths are
# taken from the vectors, never from the user, so no call can read past a
# vector. qdist's pair loops (pair_values() in parallel.R) call .C inline:
# through a function a pair, bench.R measured qdist 2.3 to 2.7 times slower.

# The module's limits: the time points of a pointwise pair, the cells of one
# grid and the slots of a path are counted in a 32-bit int.
max_cells <- .Machine$integer.max

# Refuses a call whose largest pair is over the module's limits, naming that
# pair. The largest of all pairs of x is that of its two longest
# trajectories; of cross-distances, the longest of x by the longest of y; of
# the pairs (x[i], y[i]), the largest product. A path (`kind = "path"`)
# also needs two slots a step, for at most n + m steps.
check_limits <- function(kind, sx, sy = NULL, pairwise = FALSE) {
  lx <- lengths(sx$series)
  ly <- if (!is.null(sy)) lengths(sy$series)
  if (kind == "pointwise") {
    n <- max(0, lx, ly)
    if (n > max_cells)
      stop(gettextf("trajectories of %.0f time points are over the module's limit of %d",
                    n, max_cells), call. = FALSE, domain = NA)
    return(invisible())
  }
  if (is.null(sy)) {
    if (length(lx) < 2L) return(invisible())
    k <- order(lx, decreasing = TRUE)[1:2]
    pair <- c(label_of(sx, k[1L]), label_of(sx, k[2L]))
    n <- lx[k]
  } else {
    if (!length(lx) || !length(ly)) return(invisible())
    i <- if (pairwise) which.max(as.double(lx) * ly) else which.max(lx)
    j <- if (pairwise) i else which.max(ly)
    pair <- c(paste(label_of(sx, i), "of 'x'"), paste(label_of(sy, j), "of 'y'"))
    n <- c(lx[i], ly[j])
  }
  cells <- as.double(n[1L]) * n[2L]
  if (cells > max_cells)
    stop(gettextf("trajectories %s and %s make a grid of %.0f x %.0f time points, %.0f cells, over the module's limit of %d cells",
                  pair[1L], pair[2L], n[1L], n[2L], cells, max_cells), call. = FALSE, domain = NA)
  if (kind == "path" && 2 * sum(n) > max_cells)
    stop(gettextf("trajectories %s and %s of %.0f and %.0f time points make a path of up to %.0f slots, over the module's limit of %d",
                  pair[1L], pair[2L], n[1L], n[2L], 2 * sum(n), max_cells), call. = FALSE,
         domain = NA)
}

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
