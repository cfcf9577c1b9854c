# qmedoids at scale, from one run: its objective against full PAM and
# against CLARA, its time and the session's peak memory at 10^5 and 10^6
# subjects on four multisession workers, and the distances it computes a
# subject. Needs the package installed (make bench does it); cluster (Debian
# r-cran-cluster) for the comparisons, or else the stand-ins below, which
# follow the published algorithms and say so in the table.
suppressPackageStartupMessages(library(quorvel))
cpu <- sub("^.*: ", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
cat(sprintf("R %s, %s, %d cores\n", getRversion(), cpu, parallel::detectCores()))
have_cluster <- requireNamespace("cluster", quietly = TRUE)
if (!have_cluster) cat("cluster is not installed: PAM and CLARA are the R stand-ins below\n")
verdict <- function(ok) if (ok) "MET" else "MISSED"

# Walks around k centres, the rows of a matrix.
walks <- function(n, k = 10, times = 12) {
  centres <- matrix(cumsum(rnorm(k * times)), k, times) * 2
  centres[sample.int(k, n, TRUE), ] + matrix(rnorm(n * times, sd = 3), n, times) +
    0.5 * matrix(cumsum(rnorm(n * times)), n, times, byrow = TRUE)
}

# PAM as Kaufman and Rousseeuw give it, on a full matrix: BUILD, then the
# best of all k(n - k) swaps until none lowers the total.
pam_standin <- function(D, k) {
  n <- nrow(D)
  med <- which.min(colSums(D))
  dn <- D[, med]
  while (length(med) < k) {
    gain <- colSums(pmax(dn - D, 0))
    gain[med] <- -Inf
    med <- c(med, which.max(gain))
    dn <- pmin(dn, D[, med[length(med)]])
  }
  repeat {
    total <- sum(apply(D[, med, drop = FALSE], 1, min))
    best <- total - 1e-10 * total
    swap <- NULL
    for (s in seq_len(k)) {
      others <- if (k > 1) apply(D[, med[-s], drop = FALSE], 1, min) else rep(Inf, n)
      after <- colSums(pmin(D, others))
      after[med] <- Inf
      c <- which.min(after)
      if (after[c] < best) {
        best <- after[c]
        swap <- c(s, c)
      }
    }
    if (is.null(swap)) break
    med[swap[1]] <- swap[2]
  }
  med
}

# CLARA as Kaufman and Rousseeuw give it: PAM on each sample, which holds the
# best medoids so far, every subject assigned to judge the sample's medoids.
clara_standin <- function(x, k, samples, sampsize) {
  best <- NULL
  best_objective <- Inf
  for (s in seq_len(samples)) {
    members <- if (is.null(best)) sample.int(nrow(x), sampsize)
               else c(best, sample(setdiff(seq_len(nrow(x)), best), sampsize - k))
    med <- members[pam_standin(as.matrix(dist(x[members, ], method = "manhattan")), k)]
    objective <- objective_of(x, med, "manhattan")
    if (objective < best_objective) {
      best <- med
      best_objective <- objective
    }
  }
  best
}

# The mean distance of the subjects to the nearest of the medoids given.
objective_of <- function(x, medoids, method) {
  mean(apply(qdist(x, x[medoids, , drop = FALSE], method = method), 1, min))
}

pam_medoids <- function(x, k, method) {
  d <- qdist(x, method = method)
  if (have_cluster) cluster::pam(d, k, diss = TRUE)$id.med else pam_standin(as.matrix(d), k)
}

options(socketOptions = "no-delay")
future::plan(future::multisession, workers = 4)
invisible(qdist(matrix(0, 10, 3), future.scheduling = 1))  # workers up, package loaded

cat("\nObjective against full PAM (DTW, 12 times, k = 10; ratio over PAM's)\n")
cat(sprintf("%8s %12s %14s %14s %12s %12s   %s\n", "n", "PAM", "qmedoids", "sampled",
            "ratio", "sampled", "target (whole dist <= 1.001)"))
for (n in c(1000, 2000, 5000)) {
  set.seed(n)
  x <- walks(n)
  reference <- objective_of(x, pam_medoids(x, 10, "dtw"), "dtw")
  set.seed(1)
  whole <- qmedoids(x, 10, method = "dtw")
  set.seed(1)
  sampled <- qmedoids(x, 10, method = "dtw", full = FALSE, sampsize = min(1000, n / 2))
  cat(sprintf("%8d %12.4f %14.4f %14.4f %12.5f %12.5f   %s\n", n, reference, whole$objective,
              sampled$objective, whole$objective / reference, sampled$objective / reference,
              verdict(whole$objective <= reference * 1.001)))
}

cat("\nAgainst CLARA (20000 subjects x 12 times, Manhattan, k = 10; clara with samples = 50,",
    "sampsize = 1000)\n")
set.seed(20000)
x <- walks(20000)
seconds <- system.time(clara_med <- if (have_cluster) {
  cluster::clara(x, 10, metric = "manhattan", samples = 50, sampsize = 1000)$i.med
} else clara_standin(x, 10, 50, 1000))[["elapsed"]]
clara_objective <- objective_of(x, clara_med, "manhattan")
cat(sprintf("%-40s %12s %10s %14s\n", "", "objective", "seconds", "distances"))
cat(sprintf("%-40s %12.4f %10.1f %14s\n", if (have_cluster) "cluster::clara" else "CLARA stand-in",
            clara_objective, seconds, "3.5e7 (about)"))
for (seed in 1:3) {
  set.seed(seed)
  seconds <- system.time(cl <- qmedoids(x, 10, method = "manhattan", full = FALSE))[["elapsed"]]
  cat(sprintf("%-40s %12.4f %10.1f %14.0f   ratio %.5f %s\n",
              sprintf("qmedoids, full = FALSE, seed %d", seed), cl$objective, seconds,
              cl$distances, cl$objective / clara_objective,
              verdict(cl$objective <= clara_objective)))
}
rm(x)

# Each scale case in an R process of its own, so that its peak memory is its
# own: VmHWM of /proc/self/status, the most resident memory the process has
# held, the data and R itself included.
scale_case <- function(n, workers) {
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "suppressPackageStartupMessages(library(quorvel))",
    "set.seed(1)",
    sprintf("x <- matrix(cumsum(rnorm(%.0f * 12)), %.0f, 12, byrow = TRUE)", n, n),
    "options(socketOptions = \"no-delay\")",
    if (workers > 1) sprintf("future::plan(future::multisession, workers = %d)", workers),
    "invisible(qdist(x[1:10, ], method = \"dtw\", future.scheduling = 1))",
    "set.seed(2)",
    "seconds <- system.time(cl <- qmedoids(x, 10, method = \"dtw\"))[[\"elapsed\"]]",
    "peak <- sub(\"^VmHWM:\\\\s*\", \"\", grep(\"^VmHWM\", readLines(\"/proc/self/status\"), value = TRUE))",
    "saveRDS(list(seconds = seconds, peak = peak, distances = cl$distances, full = cl$full,",
    "             id.med = cl$id.med, clustering = cl$clustering), commandArgs(TRUE)[1])"), script)
  out <- tempfile(fileext = ".rds")
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script, out))
  readRDS(out)
}
cat("\nScale: DTW, 12 times, k = 10, on plan(multisession, workers = 4)\n")
cat(sprintf("%10s %10s %8s %12s %14s %10s   %s\n", "subjects", "seconds", "target", "peak", "target",
            "dist/subj", ""))
results <- list()
for (case in list(c(1e5, 60, 1e9), c(1e6, 300, 2e9))) {
  r <- scale_case(case[1], 4)
  results[[format(case[1])]] <- r
  peak_bytes <- 1024 * as.numeric(sub(" kB", "", r$peak))
  cat(sprintf("%10.0f %10.1f %8s %12s %14s %10.1f   %s\n", case[1], r$seconds,
              sprintf("< %g", case[2]), sprintf("%.0f MB", peak_bytes / 1e6),
              sprintf("< %.0f GB", case[3] / 1e9), r$distances / case[1],
              verdict(r$seconds < case[2] && peak_bytes < case[3] && !r$full)))
}
r <- scale_case(1e5, 1)
same <- identical(r[c("id.med", "clustering")], results[["1e+05"]][c("id.med", "clustering")])
cat(sprintf("%10.0f %10.1f   sequential: the same medoids and clustering as on 4 workers: %s\n",
            1e5, r$seconds, verdict(same)))
future::plan(future::sequential)
