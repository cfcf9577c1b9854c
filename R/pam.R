# k-medoids on a "dist" vector held in memory: PAM's BUILD (Kaufman and
# Rousseeuw) for the first medoids, then the eager swaps of FasterPAM
# (Schubert and Rousseeuw, 2021) down to a local optimum, where no swap of a
# medoid with a non-medoid lowers the total distance. Every step is
# deterministic: ties go to the first subject or the first medoid.
#
# The swaps keep each subject's nearest medoid and its distance to the
# nearest and second nearest; the change that swapping candidate c in brings
# is then one pass over c's column for all k medoids at once (O(n), not
# PAM's O(kn)). Candidates are taken a block at a time, their changes
# computed as matrices; the first candidate of the block that improves is
# swapped in, and the scan goes on after it, so the swaps are the ones a
# loop over single candidates would make.

# Pairs that cannot be compared (NA, NaN) and infinite distances count as
# `cap`, more than any finite distance, so that the sums stay finite and such
# a pair is never preferred.
distance_cap <- function(d) {
  top <- 0
  block <- 2^20
  for (start in seq(1, by = block, length.out = ceiling(length(d) / block))) {
    v <- d[start:min(length(d), start + block - 1)]
    v <- v[is.finite(v)]
    if (length(v)) top <- max(top, v)
  }
  2 * top + 1
}

# Column j of the n x n matrix that a "dist" vector holds (its lower triangle
# by columns), the diagonal 0: the pairs (i, j), i < j, are spread over the
# earlier columns, the pairs (j, i) are one run.
# With `cap`, the values that are not finite become `cap`.
dist_column_reader <- function(d, n, cap = NULL) {
  i <- seq_len(n)
  before <- n * (i - 1) - i * (i - 1) / 2 - i  # (i, j), i < j, is at before[i] + j
  clean <- is.null(cap) || all_finite(d)
  function(j) {
    v <- c(d[before[seq_len(j - 1L)] + j], 0, d[before[j] + j + seq_len(n - j)])
    if (!clean) v[!is.finite(v)] <- cap
    v
  }
}

# The nearest medoid of each subject (a column of `dm`, n x k), its distance
# and the distance to the second nearest (`cap` when k is 1), and what
# removing each medoid would cost: its subjects moving to their second.
nearest_medoids <- function(dm, cap) {
  n <- nrow(dm)
  k <- ncol(dm)
  nearest <- max.col(-dm, ties.method = "first")
  at <- cbind(seq_len(n), nearest)
  dn <- dm[at]
  dm[at] <- Inf
  ds <- if (k > 1L) pmin(dm[cbind(seq_len(n), max.col(-dm, ties.method = "first"))], cap)
        else rep(cap, n)
  one_hot <- matrix(0, n, k)
  one_hot[at] <- 1
  list(nearest = nearest, dn = dn, ds = ds, one_hot = one_hot,
       loss = as.vector(crossprod(one_hot, ds - dn)))
}

# PAM's BUILD: the subject with the least total distance, then each time the
# one that lowers the total most. Column a of the "dist" vector, the pairs
# (a, b > a), is one run; each step takes the runs in turn.
pam_build <- function(d, n, k, column, cap) {
  starts <- c(0, cumsum(as.double(n - seq_len(n - 1L))))
  clean <- all_finite(d)
  run <- function(a) {
    v <- d[starts[a] + seq_len(n - a)]
    if (!clean) v[!is.finite(v)] <- cap
    v
  }
  total <- numeric(n)
  for (a in seq_len(n - 1L)) {
    v <- run(a)
    later <- (a + 1L):n
    total[a] <- total[a] + sum(v)
    total[later] <- total[later] + v
  }
  medoids <- which.min(total)
  dn <- column(medoids)
  while (length(medoids) < k) {
    gain <- dn  # a candidate becomes its own medoid
    for (a in seq_len(n - 1L)) {
      v <- run(a)
      later <- (a + 1L):n
      gain[a] <- gain[a] + sum(pmax(dn[later] - v, 0))
      gain[later] <- gain[later] + pmax(dn[a] - v, 0)
    }
    gain[medoids] <- -Inf
    m <- which.max(gain)
    medoids <- c(medoids, m)
    dn <- pmin(dn, column(m))
  }
  medoids
}

# For candidates `cand` (non-medoids), the change of the total distance that
# swapping each in for its best medoid brings (`best`), that medoid's
# position (`out`), and the candidates' columns (`dc`). A subject closer to
# the candidate than to its nearest medoid moves to it whichever medoid
# leaves; otherwise it moves only if its own medoid leaves, to the nearer of
# the candidate and its second.
swap_deltas <- function(columns, cand, near) {
  k <- length(near$loss)
  dc <- columns(cand)
  closer <- dc < near$dn
  gained <- colSums((dc - near$dn) * closer)
  shifted <- closer * (near$dn - near$ds) + (!closer) * pmin(dc - near$ds, 0)
  delta <- crossprod(near$one_hot, shifted) + near$loss + rep(gained, each = k)
  out <- max.col(t(-delta), ties.method = "first")
  list(dc = dc, out = out, best = delta[cbind(out, seq_along(cand))])
}

# Swaps from `medoids` down to a local optimum, where no swap lowers the
# total by more than rounding. `eager = FALSE` takes the best swap of all
# candidates each time, as PAM does (so it reaches PAM's medoids); `eager =
# TRUE` takes the first that improves, as FasterPAM does, and stops after a
# whole pass over the candidates without a swap: a few passes in all, where
# PAM makes one pass a swap. The candidates are 1..pool, `columns(j)` their
# distances to the n subjects, one column a candidate (the same subjects, pool = n, for PAM itself);
# `medoids` are among them. Returns the medoids, each subject's nearest
# medoid (its position in `medoids`) and the number of swaps.
pam_swap <- function(columns, n, medoids, cap, eager = TRUE, pool = n, block = 32L) {
  k <- length(medoids)
  dm <- columns(medoids)
  near <- nearest_medoids(dm, cap)
  is_medoid <- logical(pool)
  is_medoid[medoids] <- TRUE
  tol <- 1e-10 * (sum(near$dn) + 1)
  swaps <- 0L
  swap <- function(m, c, column_c) {
    is_medoid[medoids[m]] <<- FALSE
    medoids[m] <<- c
    is_medoid[c] <<- TRUE
    dm[, m] <<- column_c
    near <<- nearest_medoids(dm, cap)
    swaps <<- swaps + 1L
  }
  if (!eager) {
    repeat {
      top <- list(best = -tol)
      for (from in seq(1L, pool, by = block)) {
        ahead <- from:min(pool, from + block - 1L)
        cand <- ahead[!is_medoid[ahead]]
        if (!length(cand)) next
        s <- swap_deltas(columns, cand, near)
        b <- which.min(s$best)
        if (s$best[b] < top$best) top <- list(best = s$best[b], m = s$out[b], c = cand[b],
                                              column = s$dc[, b])
      }
      if (is.null(top$c)) break
      swap(top$m, top$c, top$column)
    }
    return(list(medoids = medoids, nearest = near$nearest, swaps = swaps))
  }
  since <- 0L  # candidates looked at since the last swap
  at <- 0L     # the last candidate looked at
  while (since < pool) {
    ahead <- (at + seq_len(min(block, pool - since)) - 1L) %% pool + 1L
    cand <- ahead[!is_medoid[ahead]]
    s <- if (length(cand)) swap_deltas(columns, cand, near)
    hit <- if (length(cand)) which(s$best < -tol)[1L] else NA
    if (is.na(hit)) {
      since <- since + length(ahead)
      at <- ahead[length(ahead)]
      next
    }
    swap(s$out[hit], cand[hit], s$dc[, hit])
    since <- 0L
    at <- cand[hit]
  }
  list(medoids = medoids, nearest = near$nearest, swaps = swaps)
}

# PAM on a "dist" vector of n subjects: BUILD unless `start` gives the first
# medoids, then the swaps.
pam_dist <- function(d, n, k, start = NULL, eager = TRUE) {
  cap <- distance_cap(d)
  column <- dist_column_reader(d, n, cap)
  medoids <- if (is.null(start)) pam_build(d, n, k, column, cap) else start
  pam_swap(columns_of(column, n), n, medoids, cap, eager)
}

# Columns of several candidates, one a column, from a reader of one.
columns_of <- function(column, n) {
  function(j) {
    m <- vapply(j, column, numeric(n))
    dim(m) <- c(n, length(j))
    m
  }
}
