# The speed users get from R: the .C entry points called once per pair, beside
# stats::dist doing the same work in one call. Times are medians of repeated
# runs in this one session; compare within a row, not across machines.
args <- commandArgs(trailingOnly = TRUE)
dyn.load(if (length(args)) args[1] else "build/quorvel.so")
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
source(file.path(here, "..", "examples", "quorvel.R"))

timed <- function(f, reps = 5) median(replicate(reps, system.time(f())[["elapsed"]]))

# All pairs i < j, as dist computes them, from the rows taken out once.
pairwise <- function(rows, power) {
  n <- length(rows)
  times <- length(rows[[1]])
  out <- numeric(n * (n - 1) / 2)
  k <- 0L
  for (j in seq_len(n - 1)) for (i in (j + 1):n) {
    k <- k + 1L
    out[k] <- .C("distance", rows[[i]], rows[[j]], times, power, result = double(1),
                 NAOK = TRUE, PACKAGE = "quorvel")$result
  }
  out
}

set.seed(1)
cat(sprintf("R %s, %s\n\n", getRversion(), utils::sessionInfo()$running))
cat("Pointwise distance: all pairs through .C vs one stats::dist call\n")
cat(sprintf("%-22s %-10s %12s %12s %8s\n", "subjects x times", "method", ".C (ms)", "dist (ms)",
            ".C/dist"))
for (shape in list(c(300, 12), c(40, 100000))) {
  m <- matrix(cumsum(rnorm(shape[1] * shape[2])), shape[1], shape[2])
  rows <- lapply(seq_len(nrow(m)), function(i) m[i, ])
  for (method in c("euclidean", "manhattan", "maximum", "canberra")) {
    power <- c(euclidean = 2, manhattan = 1, maximum = Inf, canberra = -1)[[method]]
    ours <- timed(function() pairwise(rows, power), reps = 3)
    theirs <- timed(function() dist(m, method), reps = 3)
    cat(sprintf("%-22s %-10s %12.1f %12.1f %8.2f\n", paste(shape, collapse = " x "), method,
                1e3 * ours, 1e3 * theirs, ours / theirs))
  }
}

cat("\nFrechet and DTW: one .C call per pair, microseconds a call (ns a cell)\n")
cat(sprintf("%-12s %-8s %-16s %20s %20s\n", "grid", "combine", "cost", "distFrechet",
            "pathFrechet"))
for (n in c(20, 200, 2000)) {
  P <- cumsum(rnorm(n)); Q <- cumsum(rnorm(n))
  reps <- c("20" = 20000, "200" = 200, "2000" = 3)[[as.character(n)]]
  for (maxMode in c(TRUE, FALSE)) for (valuesOnly in c(TRUE, FALSE)) {
    d <- timed(function() for (r in seq_len(reps)) q_distFrechet(P, Q, maxMode, valuesOnly)) / reps
    p <- timed(function() for (r in seq_len(reps)) q_pathFrechet(P, Q, maxMode, valuesOnly)) / reps
    cat(sprintf("%-12s %-8s %-16s %11.1f (%6.2f) %11.1f (%6.2f)\n", sprintf("%d x %d", n, n),
                if (maxMode) "max" else "sum", if (valuesOnly) "values" else "time and value",
                1e6 * d, 1e9 * d / n^2, 1e6 * p, 1e9 * p / n^2))
  }
}
