# qdist on future.batchtools' Slurm plan and on plan(cluster) of localhost
# workers gives the sequential bits, and qmedoids the sequential medoids; a
# call too short for a scheduler job runs in the session; a job without the
# package fails with the chunk named and leaves no registry behind;
# slurmctld's log shows the jobs these calls take. Run by scripts/test-slurm.sh, with the package on R_LIBS.
#   Rscript scripts/test-slurm.R TEMPLATE SLURMCTLD_LOG
suppressPackageStartupMessages({
  library(quorvel)
  library(future)
  library(future.batchtools)
})
template <- commandArgs(TRUE)[1]
controller_log <- commandArgs(TRUE)[2]
failures <- 0
check <- function(what, ok) {
  cat(sprintf("  %-78s %s\n", what, if (isTRUE(ok)) "ok" else "FAILED"))
  if (!isTRUE(ok)) failures <<- failures + 1
}
without_call <- function(d) structure(d, call = NULL)
elapsed <- function(expr) system.time(expr)[["elapsed"]]
registries <- function() length(list.files(".future", "^registry\\.rds$", recursive = TRUE))

set.seed(17)
walks <- lapply(1:300, function(i) cumsum(rnorm(50)))
series <- lapply(split(ChickWeight, ChickWeight$Chick), function(d) d$weight[order(d$Time)])
calls <- list(
  "DTW, 50 walks" = function(...) qdist(walks[1:50], method = "dtw", ...),
  "Frechet, time-and-value cost" = function(...)
    qdist(series, method = "frechet", cost = "timeValue", ...),
  "cross DTW, 10 x 50 walks" = function(...) qdist(walks[1:10], walks[1:50], method = "dtw", ...))
expected <- lapply(calls, function(f) without_call(f()))
short_seq <- without_call(qdist(walks, method = "dtw"))
# qmedoids draws its samples in the session; its batches of distances go to the jobs.
medoids_of <- function(...) {
  set.seed(5)
  cl <- qmedoids(walks[1:120], 3, method = "dtw", full = FALSE, samples = 2, sampsize = 40, ...)
  cl[c("id.med", "clustering", "objective", "distances")]
}
medoids_seq <- medoids_of()

plan(batchtools_slurm, template = template)
cat("plan(batchtools_slurm) with its default workers:", nbrOfWorkers(), "\n")
seconds <- elapsed(short <- qdist(walks, method = "dtw"))
check(sprintf("300 x 50 DTW, default chunking: %.2f s (within 20 s)", seconds),
      seconds < 20 && identical(without_call(short), short_seq))
for (name in names(calls)) {
  seconds <- elapsed(d <- calls[[name]](future.scheduling = 2 / nbrOfWorkers()))
  check(sprintf("%s, two Slurm jobs: %.1f s, the sequential bits", name, seconds),
        identical(without_call(d), expected[[name]]))
}
seconds <- elapsed(medoids <- medoids_of(future.scheduling = 1 / nbrOfWorkers()))
check(sprintf("qmedoids, sampled, a Slurm job a batch: %.1f s, the sequential medoids", seconds),
      identical(medoids, medoids_seq))
check("no registry left in .future/", registries() == 0)

# Jobs that do not find the package.
libs <- Sys.getenv("R_LIBS")
Sys.setenv(R_LIBS = "")
err <- tryCatch(calls[[1]](future.scheduling = 2 / nbrOfWorkers()), error = conditionMessage)
Sys.setenv(R_LIBS = libs)
check("a job without the package: the chunk named, R_LIBS advised",
      grepl("^chunk [12] of 2 .*could not load package 'quorvel'.*R_LIBS", err))
check("no registry left in .future/ after the failure", registries() == 0)
# Two jobs for each call above and two for the failing one, none for the short
# call; qmedoids one for each of its six batches of distances (two samples,
# their judging, two rounds of refinement, every subject's medoid).
jobs <- sum(grepl("sched: Allocate JobId", readLines(controller_log)))
expected_jobs <- 2 * (length(calls) + 1) + 6
check(sprintf("Slurm ran %d jobs (%d expected)", jobs, expected_jobs), jobs == expected_jobs)

plan(cluster, workers = c("localhost", "localhost"))
for (name in names(calls)) {
  check(sprintf("%s, plan(cluster) through R_LIBS: the sequential bits", name),
        identical(without_call(calls[[name]](future.chunk.size = 100)), expected[[name]]))
}
plan(sequential)
if (failures) stop(failures, " Slurm and cluster checks failed", call. = FALSE)
