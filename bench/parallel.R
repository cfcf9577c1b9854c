# qdist on parallel future plans, each figure a ratio of two timings taken
# side by side in this one session (medians): against the sequential run,
# against R's own floor (bare .C loops on the parallel package's PSOCK
# workers), against trivial futures on the same plan, and what a chunk's
# future costs on each local backend. First with R's default socket options,
# as a user gets them, then with socketOptions "no-delay". Needs the package
# installed (make bench does it).
suppressPackageStartupMessages(library(quorvel))
if (!requireNamespace("future", quietly = TRUE)) {
  cat("parallel rows left out: package future is not installed\n")
  quit(save = "no")
}
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1L])
source(file.path(dirname(script), "helpers.R"))
label_width <- 50
cpu <- grep("^model name", readLines("/proc/cpuinfo", warn = FALSE), value = TRUE)[1]
cat(sprintf("R %s, future %s, %d cores, %s\n", getRversion(), utils::packageVersion("future"),
            parallel::detectCores(), sub("^model name\\s*:\\s*", "", cpu)))
set.seed(1)
workers <- 4L

# The pairs (a, b > a) of columns r[1]..r[2] in a bare .C loop; defined in
# the global environment, so that clusterApply() sends the function alone.
psock_range <- function(r, rows) {
  sym <- getNativeSymbolInfo("distFrechet", "quorvel")
  n <- length(rows)
  out <- numeric(sum(n - r[1]:r[2]))
  res <- double(1)
  k <- 0L
  for (a in r[1]:r[2]) for (b in (a + 1L):n) {
    k <- k + 1L
    out[k] <- .C(sym, rows[[a]], rows[[b]], 12L, 12L, 0L, 1L, res, NAOK = TRUE)[[7L]]
  }
  out
}
environment(psock_range) <- globalenv()
# R's floor: every row and a range of columns of equal pairs to each of 4
# PSOCK workers, in one clusterApply().
psock_dtw <- function(cl, rows) {
  n <- length(rows)
  edges <- round(seq(0, n * (n - 1) / 2, length.out = workers + 1))
  pairs_before <- c(0, cumsum((n - 1):1))
  starts <- findInterval(edges[-(workers + 1)], pairs_before, left.open = TRUE)
  ranges <- lapply(seq_len(workers), function(w)
    c(max(1, starts[w]), if (w < workers) max(1, starts[w + 1]) - 1 else n - 1))
  ranges <- ranges[vapply(ranges, function(r) r[1] <= r[2], NA)]
  unlist(parallel::clusterApply(cl, ranges, psock_range, rows = rows))
}
trivial_futures <- function() future::value(lapply(1:4, function(i) future::future(i, seed = FALSE)))

# subjects, times, repetitions, and the speed-up targets on R's default
# sockets and on no-delay ones: 300 x 100 is about 0.13 s of work, which
# four chunks of 50 ms launches cannot shorten much, and which the schedule
# then keeps in the session
shapes <- list(c(2000, 12, 5, 2.5, 2.5), c(300, 100, 9, 0.9, 2))
data <- lapply(shapes, function(s) matrix(cumsum(rnorm(s[1] * s[2])), s[1], s[2]))
tiny <- matrix(cumsum(rnorm(40 * 12)), 40, 12)
future::plan(future::sequential)
seq_values <- lapply(data, function(x) as.vector(qdist(x, method = "dtw")))
seq_times <- vapply(seq_along(shapes), function(k)
  timed(function() qdist(data[[k]], method = "dtw"), reps = shapes[[k]][3]), 0)

# What a chunk's future costs on a plan: one chunk a pair of 8 tiny
# subjects, 28 chunks over the workers, in ms of a worker's time.
launch_ms <- function() {
  x <- tiny[1:8, ]
  invisible(qdist(x, method = "dtw", future.chunk.size = 1))
  t <- timed(function() qdist(x, method = "dtw", future.chunk.size = 1), reps = 7)
  1e3 * t * future::nbrOfWorkers() / 28
}

for (sockets in c("R's default sockets", "no-delay sockets")) {
  options(socketOptions = if (sockets == "no-delay sockets") "no-delay")
  cat(sprintf("\nDTW on %d local workers, %s (ms)\n", workers, sockets))
  header("against", "qdist")
  future::plan(future::multisession, workers = workers)
  invisible(qdist(tiny, method = "dtw", future.scheduling = 1))  # workers up, package loaded
  for (k in seq_along(shapes)) {
    par_time <- timed(function() qdist(data[[k]], method = "dtw"), reps = shapes[[k]][3])
    stopifnot(identical(as.vector(qdist(data[[k]], method = "dtw")), seq_values[[k]]))
    speedup <- seq_times[k] / par_time
    target <- shapes[[k]][if (sockets == "no-delay sockets") 5 else 4]
    row(sprintf("%d x %d, sequential / multisession (speed-up)", shapes[[k]][1], shapes[[k]][2]),
        seq_times[k], par_time, speedup, sprintf(">= %g", target), speedup >= target)
  }
  cl <- parallel::makePSOCKcluster(workers)
  invisible(parallel::clusterEvalQ(cl, suppressPackageStartupMessages(library(quorvel))))
  rows <- rows_of(data[[1]])
  stopifnot(identical(psock_dtw(cl, rows), seq_values[[1]]))
  t <- paired(function() psock_dtw(cl, rows), function() qdist(data[[1]], method = "dtw"), reps = 9)
  row("2000 x 12, bare .C loops on 4 PSOCK workers", t[1], t[2], t[2] / t[1], "<= 1.15",
      t[2] / t[1] <= 1.15)
  parallel::stopCluster(cl)
  invisible(trivial_futures())
  t <- paired(trivial_futures, function() qdist(tiny, method = "dtw", future.scheduling = 1), reps = 21)
  row("40 x 12 in 4 chunks, four trivial futures", t[1], t[2], t[2] / t[1], "<= 1.5",
      t[2] / t[1] <= 1.5)

  cat(sprintf("\nA chunk's future, ms of its worker (%s; the schedule's table in R/parallel.R)\n",
              sockets))
  plans <- list(multisession = function() future::plan(future::multisession, workers = workers),
                cluster = function() future::plan(future::cluster, workers = rep("localhost", workers)),
                multicore = function() future::plan(future::multicore, workers = workers))
  for (name in names(plans)) {
    plans[[name]]()
    table <- 1e3 * quorvel:::launch_seconds(future::plan("next"))
    cat(sprintf("%-50s %10.1f   (table: %.0f)\n", name, launch_ms(), table))
  }
  future::plan(future::sequential)
}
options(socketOptions = NULL)

cat("\nWhere launching futures costs more than the work (ms)\n")
header("sequential", "parallel")
# The sequential plan and a cluster plan on 4 local workers (what
# multisession sets up, but on workers that outlive a change of plan)
# alternate call by call, so that both see the same machine.
short <- matrix(cumsum(rnorm(300 * 12)), 300, 12)
local_cl <- future::makeClusterPSOCK(workers)
on_plan <- function(workers, ...) {
  if (is.null(workers)) future::plan(future::sequential) else future::plan(future::cluster, workers = workers)
  system.time(qdist(short, method = "dtw", ...))[["elapsed"]]
}
invisible(on_plan(local_cl, future.scheduling = 1))  # the package loaded on the workers
t <- apply(replicate(21, c(on_plan(NULL), on_plan(local_cl), on_plan(local_cl, future.scheduling = 1))),
           1, median)
row(sprintf("300 x 12 DTW (%.0f ms of work), sized", 1e3 * t[1]), t[1], t[2], t[2] / t[1],
    "<= 1.2", t[2] / t[1] <= 1.2)
row("the same, one chunk a worker", t[1], t[3], t[3] / t[1], "(none)", NA)
parallel::stopCluster(local_cl)
# Few long pointwise rows: sending them costs more than the pairs.
long <- matrix(cumsum(rnorm(40 * 1e5)), 40, 1e5)
sym <- getNativeSymbolInfo("distance", "quorvel")
bare_euclidean <- function(rows) {
  n <- length(rows)
  out <- numeric(n * (n - 1) / 2)
  res <- double(1)
  k <- 0L
  for (a in seq_len(n - 1L)) for (b in (a + 1L):n) {
    k <- k + 1L
    out[k] <- .C(sym, rows[[a]], rows[[b]], length(rows[[a]]), 2, res, NAOK = TRUE)[[5L]]
  }
  out
}
future::plan(future::multisession, workers = workers)
t <- paired(function() bare_euclidean(rows_of(long)), function() qdist(long, method = "euclidean"),
            reps = 5)
row("40 x 100000 euclidean, multisession, bare .C loop", t[1], t[2], t[2] / t[1], "<= 1.2",
    t[2] / t[1] <= 1.2)
future::plan(future::sequential)
