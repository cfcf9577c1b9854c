# k-medoids: PAM's optimum where the whole "dist" is computed, the same
# result on every plan, predict() by qdist()'s distances, and the inputs it
# refuses.

chick_dtw <- function(k, ...) qmedoids(weight ~ Time | Chick, data = ChickWeight, k = k,
                                       method = "dtw", ...)

# Walks around a few centres: clusters, not too clear-cut.
walks <- function(n, times = 12, seed = 1) {
  set.seed(seed)
  centres <- matrix(cumsum(rnorm(4 * times)), 4, times) * 3
  centres[sample.int(4, n, TRUE), ] + matrix(cumsum(rnorm(n * times)), n, times, byrow = TRUE)
}

test_that("on the whole dist, the objective is cluster::pam's", {
  skip_if_not_installed("cluster")
  d <- qdist(weight ~ Time | Chick, data = ChickWeight, method = "dtw")
  m <- walks(150)
  dm <- qdist(m, method = "manhattan")
  for (k in c(1, 3, 6)) {
    expect_lte(chick_dtw(k)$objective, cluster::pam(d, k, diss = TRUE)$objective[["swap"]] * 1.001)
    expect_lte(qmedoids(m, k, method = "manhattan")$objective,
               cluster::pam(dm, k, diss = TRUE)$objective[["swap"]] * 1.001)
  }
})

test_that("on the whole dist, no swap of a medoid with another subject lowers the objective", {
  d <- as.matrix(qdist(weight ~ Time | Chick, data = ChickWeight, method = "dtw"))
  for (k in c(2, 5)) {
    cl <- chick_dtw(k)
    objective <- function(ids) mean(apply(d[, ids, drop = FALSE], 1, min))
    expect_equal(cl$objective, objective(cl$id.med))
    swapped <- outer(seq_len(k), seq_len(nrow(d)), Vectorize(function(m, c) {
      ids <- cl$id.med
      ids[m] <- c
      objective(ids)
    }))
    expect_gte(min(swapped), cl$objective * (1 - 1e-12))
    expect_identical(cl$clustering, apply(d[, cl$id.med], 1, which.min))
    expect_identical(cl$medoids, rownames(d)[cl$id.med])
  }
})

test_that("sampled, the result is the same sequentially and on two multisession workers", {
  skip_if_not_installed("future")
  m <- walks(600)
  run <- function() {
    set.seed(42)
    qmedoids(m, 4, method = "dtw", full = FALSE, samples = 3, sampsize = 120,
             future.chunk.size = 2000)
  }
  sequential <- run()
  old <- future::plan()
  on.exit(future::plan(old), add = TRUE)
  future::plan(future::multisession, workers = 2)
  parallel <- run()
  expect_identical(parallel[c("id.med", "clustering", "objective", "distances")],
                   sequential[c("id.med", "clustering", "objective", "distances")])
  # Every subject is at its nearest medoid.
  to_medoids <- qdist(m, m[sequential$id.med, ], method = "dtw")
  expect_identical(unname(sequential$clustering), apply(to_medoids, 1, which.min))
  expect_equal(sequential$objective, mean(apply(to_medoids, 1, min)))
})

test_that("predict() gives the nearest medoid by qdist()", {
  cl <- chick_dtw(4)
  chicks <- lapply(split(ChickWeight, ChickWeight$Chick), function(d) d$weight[order(d$Time)])
  set.seed(3)
  new <- lapply(chicks, function(w) w + rnorm(length(w), sd = 8))
  medoids <- chicks[cl$medoids]
  nearest <- apply(qdist(new, medoids, method = "dtw"), 1, which.min)
  expect_identical(predict(cl, new), nearest)
  expect_identical(predict(cl), cl$clustering)
  # Long data as newdata, as qmedoids() took it.
  expect_identical(predict(cl, weight ~ Time | Chick, data = ChickWeight), cl$clustering)
})

test_that("print and plot show the medoids", {
  cl <- chick_dtw(3)
  expect_output(print(cl), "k-medoids of 50 subjects, k = 3, Dynamic time warping")
  pdf(NULL)
  on.exit(dev.off())
  expect_identical(plot(cl), cl)
})

test_that("bad input is refused, naming the argument", {
  chick <- function(...) function() chick_dtw(...)
  gapped <- list(a = c(1, 2, 3), b = c(2, NA, 4), c = c(5, 6, 7))
  cases <- list(
    "k not a whole number" = list(chick(2.5), "'k' must be a whole number, not 2.5"),
    "k not a number" = list(chick("3"), "'k' must be a whole number, not \"3\""),
    "k missing a value" = list(chick(NA_real_), "'k' must be a whole number"),
    "k below 1" = list(chick(0), "'k' must be 1 or more, not 0"),
    "k over the subjects" = list(chick(51), "'k' is 51, more than the 50 subjects"),
    "k over the distinct trajectories" = list(
      function() qmedoids(rbind(1:3, 1:3, 4:6), 3),
      "'k' is 3, more than the 2 distinct trajectories of the 3 subjects"),
    "a subject whose distances are all NA" = list(
      function() qmedoids(gapped, 2, method = "dtw"), "subject 'b': its distance to every"),
    "the same, sampled" = list(
      function() qmedoids(gapped, 2, method = "dtw", full = FALSE), "subject 'b'"),
    "an empty matrix" = list(function() qmedoids(matrix(0, 0, 3), 1), "'x' holds no subjects"),
    "an empty list" = list(function() qmedoids(list(), 1), "'x' holds no subjects"),
    "samples not a count" = list(chick(2, full = FALSE, samples = 0), "'samples' must be 1 or more"),
    "full not a flag" = list(chick(2, full = "yes"), "'full' must be TRUE or FALSE"),
    "the distance's own checks" = list(function() qmedoids(gapped, 2, method = "nope"),
                                       "unknown 'method' \"nope\""))
  for (case in names(cases)) {
    expect_error(suppressWarnings(cases[[case]][[1]]()), cases[[case]][[2]], fixed = TRUE,
                 info = case)
  }
})
