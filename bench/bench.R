# The speed users get from R, each figure a ratio of two timings taken side by
# side in this one session (medians of repeated runs): qdist against a bare
# loop of .C calls over the same pairs, against stats::dist, and under a
# parallel future plan against the sequential run. Needs the package
# installed (make bench does it).
suppressPackageStartupMessages(library(quorvel))
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1L])
source(file.path(dirname(script), "helpers.R"))

set.seed(1)
cat(sprintf("R %s, %s, %d cores\n\n", getRversion(), utils::sessionInfo()$running,
            parallel::detectCores()))


# A bare loop of .C calls with a pre-resolved symbol, over qdist's pairs. For
# the pointwise methods `len` can be made shorter than the vectors: with 1 the
# loop times what .C spends copying them, beside next to no arithmetic.
bare_loop <- function(rows, sym, args, len = length(rows[[1]])) {
  n <- length(rows)
  out <- numeric(n * (n - 1) / 2)
  res <- double(1)
  k <- 0L
  if (length(args) == 1L) {
    for (a in seq_len(n - 1L)) for (b in (a + 1L):n) {
      k <- k + 1L
      out[k] <- .C(sym, rows[[a]], rows[[b]], len, args[[1]], res, NAOK = TRUE)[[5L]]
    }
  } else {
    lens <- lengths(rows)
    for (a in seq_len(n - 1L)) for (b in (a + 1L):n) {
      k <- k + 1L
      out[k] <- .C(sym, rows[[a]], rows[[b]], lens[a], lens[b], args[[1]], args[[2]], res,
                   NAOK = TRUE)[[7L]]
    }
  }
  out
}

cat("qdist against a bare loop of .C calls (ms)\n")
header("bare .C", "qdist")
m <- matrix(cumsum(rnorm(300 * 12)), 300, 12)
rows <- rows_of(m)
for (method in c("euclidean", "dtw")) {
  if (method == "euclidean") {
    sym <- getNativeSymbolInfo("distance", "quorvel"); args <- list(2)
  } else {
    sym <- getNativeSymbolInfo("distFrechet", "quorvel"); args <- list(0L, 1L)
  }
  stopifnot(identical(bare_loop(rows, sym, args), as.vector(qdist(m, method = method))))
  t <- paired(function() bare_loop(rows, sym, args), function() qdist(m, method = method))
  bare <- t[1]
  ours <- t[2]
  row(sprintf("300 subjects x 12 times, %s", method), bare, ours, ours / bare, "<= 1.3",
      ours / bare <= 1.3)
}

cat("\nqdist against stats::dist (ms)\n")
header("dist", "qdist")
m <- matrix(cumsum(rnorm(40 * 1e5)), 40, 1e5)
for (method in c("euclidean", "manhattan", "maximum", "canberra")) {
  t <- paired(function() stats::dist(m, method = method), function() qdist(m, method = method),
              reps = 5)
  theirs <- t[1]
  ours <- t[2]
  row(sprintf("40 subjects x 100000 times, %s", method), theirs, ours, ours / theirs, "<= 0.7",
      ours / theirs <= 0.7)
}
# Where qdist's time goes at this size: a bare .C loop over the same pairs,
# its rows taken from the matrix in the call as qdist does, and the same loop
# with a length of 1, which times .C copying both vectors in and out on every
# call: what no module called through .C can go below.
sym <- getNativeSymbolInfo("distance", "quorvel")
bare_rows <- function(len) bare_loop(rows_of(m), sym, list(2), len)
for (len in c(ncol(m), 1L)) {
  t <- paired(function() stats::dist(m), function() bare_rows(len), reps = 5)
  row(sprintf("40 x 100000, bare .C loop, length %d", len), t[1], t[2], t[2] / t[1], "(none)", NA)
}
m <- matrix(cumsum(rnorm(300 * 12)), 300, 12)
t <- paired(function() stats::dist(m), function() qdist(m))
theirs <- t[1]
ours <- t[2]
row("300 subjects x 12 times, euclidean", theirs, ours, ours / theirs, "(none)", NA)

# Peers an R user could reach for: proxy's own Euclidean, and dynamic time
# warping as a plain dynamic program in R (Debian ships no DTW package); the
# values are checked equal first. quorvel's entry in proxy's registry is
# timed too, against qdist itself.
cat("\nqdist against proxy and a plain R dynamic program (ms)\n")
header("peer", "qdist")
plain_dtw <- function(P, Q) {
  acc <- matrix(Inf, length(P) + 1L, length(Q) + 1L)
  acc[1L, 1L] <- 0
  for (i in seq_along(P)) for (j in seq_along(Q))
    acc[i + 1L, j + 1L] <- abs(P[i] - Q[j]) + min(acc[i, j + 1L], acc[i + 1L, j], acc[i, j])
  acc[length(P) + 1L, length(Q) + 1L]
}
plain_dtw_dist <- function(rows) {
  n <- length(rows)
  out <- numeric(n * (n - 1) / 2)
  k <- 0L
  for (a in seq_len(n - 1L)) for (b in (a + 1L):n) {
    k <- k + 1L
    out[k] <- plain_dtw(rows[[a]], rows[[b]])
  }
  out
}
if (requireNamespace("proxy", quietly = TRUE)) {
  for (shape in list(c(300, 12), c(40, 1e5))) {
    m <- matrix(cumsum(rnorm(prod(shape))), shape[1], shape[2])
    stopifnot(isTRUE(all.equal(as.vector(proxy::dist(m, method = "Euclidean")),
                               as.vector(qdist(m)))))
    t <- paired(function() proxy::dist(m, method = "Euclidean"), function() qdist(m), reps = 5)
    row(sprintf("%.0f x %.0f euclidean, proxy", shape[1], shape[2]), t[1], t[2], t[2] / t[1],
        "(none)", NA)
  }
  m <- matrix(cumsum(rnorm(300 * 12)), 300, 12)
  t <- paired(function() proxy::dist(m, method = "DTW"), function() qdist(m, method = "dtw"))
  row("300 x 12 dtw, proxy's entry for qdist", t[1], t[2], t[2] / t[1], "(none)", NA)
}
m <- matrix(cumsum(rnorm(30 * 50)), 30, 50)
stopifnot(isTRUE(all.equal(plain_dtw_dist(rows_of(m)), as.vector(qdist(m, method = "dtw")))))
# qdist's side is run 50 times a timing, which the clock can resolve.
t <- paired(function() plain_dtw_dist(rows_of(m)),
            function() for (i in 1:50) qdist(m, method = "dtw"), reps = 3) / c(1, 50)
row("30 x 50 dtw, plain R dynamic program", t[1], t[2], t[2] / t[1], "(none)", NA)

# Memory: the most R's heap held during a call, over what it held before
# (gc(reset = TRUE), then gc()'s "max used" of vector cells; the module's own
# scratch is outside R's heap and small), against the result's size. Garbage
# not yet collected counts, as it does in the process's memory.
peak_bytes <- function(f) {
  invisible(gc(reset = TRUE))
  before <- gc()[2L, "used"]
  result <- f()
  after <- gc()
  c(peak = 8 * (after[2L, "max used"] - before), result = 8 * (after[2L, "used"] - before))
}
cat("\nMemory at the call's peak over the result's size (MB)\n")
cat(sprintf("%-44s %10s %10s %8s   %-8s\n", "", "result", "peak", "ratio", "target"))
m <- matrix(cumsum(rnorm(6000 * 3)), 6000, 3)
mem <- list(dist = peak_bytes(function() stats::dist(m, method = "manhattan")),
            qdist = peak_bytes(function() qdist(m, method = "manhattan")),
            dtw = peak_bytes(function() qdist(m, method = "dtw")))
mem_row <- function(what, b, target, ok)
  cat(sprintf("%-44s %10.1f %10.1f %8.2f   %-8s %s\n", what, b[["result"]] / 1e6, b[["peak"]] / 1e6,
              b[["peak"]] / b[["result"]], target, verdict(ok)))
mem_row("6000 x 3, manhattan, stats::dist", mem$dist, "(none)", NA)
ratio <- mem$qdist[["peak"]] / mem$qdist[["result"]]
mem_row("6000 x 3, manhattan, qdist", mem$qdist, "<= 1.5", ratio <= 1.5)
mem_row("6000 x 3, dtw, qdist", mem$dtw, "(none)", NA)
rm(m, mem)

# A call too large for memory is refused from the count of its subjects,
# before any row is split.
cat("\nRefusing 3e6 subjects (ms)\n")
too_many <- list(matrix = matrix(0, 3e6, 3), list = as.list(numeric(3e6)),
                 `long data` = data.frame(v = 0, t = 1, s = seq_len(3e6)))
for (form in names(too_many)) {
  x <- too_many[[form]]
  call <- if (form == "long data") function() qdist(v ~ t | s, data = x) else function() qdist(x)
  t <- timed(function() stopifnot(inherits(try(call(), silent = TRUE), "try-error")))
  cat(sprintf("%-44s %10.1f   %-8s %s\n", form, 1e3 * t, "< 1000", verdict(t < 1)))
}
rm(too_many, x)

# The parallel rows are in bench/parallel.R.

cat("\nFrechet and DTW: one .C call per pair, microseconds a call (ns a cell)\n")
cat(sprintf("%-12s %-8s %-16s %20s %20s\n", "grid", "combine", "cost", "distFrechet",
            "pathFrechet"))
# Seconds a call of f: R's clock counts whole milliseconds, so each timing
# runs as many calls as take at least `span` seconds (a 2000 x 2000 grid of
# values alone is under a millisecond).
per_call <- function(f, span = 0.1) {
  calls <- 1
  repeat {
    t <- system.time(for (r in seq_len(calls)) f())[["elapsed"]]
    if (t >= span) break
    calls <- if (t > 0) ceiling(calls * 1.2 * span / t) else 10 * calls
  }
  timed(function() for (r in seq_len(calls)) f()) / calls
}
for (n in c(20, 200, 2000)) {
  P <- cumsum(rnorm(n)); Q <- cumsum(rnorm(n))
  for (maxMode in c(1L, 0L)) for (valuesOnly in c(1L, 0L)) {
    d <- per_call(function() quorvel:::native_frechet(P, Q, maxMode, valuesOnly))
    p <- per_call(function() quorvel:::native_path(P, Q, maxMode, valuesOnly))
    cat(sprintf("%-12s %-8s %-16s %11.1f (%6.2f) %11.1f (%6.2f)\n", sprintf("%d x %d", n, n),
                if (maxMode) "max" else "sum", if (valuesOnly) "values" else "time and value",
                1e6 * d, 1e9 * d / n^2, 1e6 * p, 1e9 * p / n^2))
  }
}
