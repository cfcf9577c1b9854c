# The module as CMake builds it and as R's package toolchain builds it give
# the same bits for all three entry points, on random trajectories full of
# NA, NaN, infinities and signed zeros.
args <- commandArgs(trailingOnly = TRUE)
stopifnot(length(args) == 2L, all(file.exists(args)))
copies <- file.path(tempdir(), c("quorvel_a.so", "quorvel_b.so"))
invisible(file.copy(args, copies, overwrite = TRUE))
for (m in copies) dyn.load(m)
modules <- c("quorvel_a", "quorvel_b")

set.seed(20261222)
draw <- function(n) {
  pool <- c(NA, NaN, Inf, -Inf, 0, -0, 1e308, -1e308, 5e-324, -3:3, rnorm(6, sd = 10))
  sample(pool, n, replace = TRUE, prob = c(rep(0.02, 4), rep(1, length(pool) - 4)))
}
call_all <- function(pkg, a, b, power, flags) {
  d <- .C("distance", a, b, length(a), power, result = double(1), NAOK = TRUE,
          PACKAGE = pkg)$result
  b <- c(b, b[seq_len(length(b) %% 3)])  # the coupling distances on lengths that differ
  f <- .C("distFrechet", a, b, length(a), length(b), flags[1], flags[2], result = double(1),
          NAOK = TRUE, PACKAGE = pkg)$result
  p <- .C("pathFrechet", a, b, length(a), length(b), flags[1], flags[2], result = double(1),
          path = integer(2 * (length(a) + length(b))), pathLength = integer(1), NAOK = TRUE,
          PACKAGE = pkg)[c("result", "path", "pathLength")]
  list(d, f, p)
}

passed <- 0L
failed <- 0L
for (round in 1:400) {
  n <- sample(c(1:20, 60:80, 300), 1)
  a <- draw(n)
  b <- if (round %% 2) draw(n) else rnorm(n)
  power <- sample(c(2, 1, Inf, -1, -2, 0.5, 3, NaN), 1)
  flags <- as.integer(sample(0:1, 2, replace = TRUE))
  r <- lapply(modules, call_all, a = a, b = b, power = power, flags = flags)
  if (identical(r[[1]], r[[2]], num.eq = FALSE)) passed <- passed + 1L else {
    failed <- failed + 1L
    cat("FAILED: round", round, "n", n, "power", power, "flags", flags, "\n")
  }
}
cat(sprintf("builds: %d passed, %d failed\n", passed, failed))
quit(status = if (failed == 0L) 0L else 1L, save = "no")
