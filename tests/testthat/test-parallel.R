# The same pairs under other future plans give the same bits; the chunks
# depend on the call alone.
skip_if_not_installed("future")

# Chunked explicitly: calls this short run in the session by default. The
# values and attributes but the call.
reference <- function(...) {
  d <- list(dtw = qdist(weight ~ Time | Chick, data = ChickWeight, method = "dtw", ...),
            euclidean = suppressWarnings(qdist(chick_wide(), method = "euclidean", ...)),
            cross = qdist(chick_series()[1:7], chick_series(), method = "frechet",
                          cost = "timeValue", ...),
            pairwise = pairwise_dtw(...))
  lapply(d, without_call)
}

# 1200 pairs (x[i], y[i]), as proxy's pairwise = TRUE asks for them.
pairwise_dtw <- function(future.scheduling = NULL, future.chunk.size = NULL) {
  s <- chick_series()
  quorvel:::distances(s[rep(1:50, 24)], rev(s)[rep(1:50, 24)], "dtw", pairwise = TRUE,
                      chunks = quorvel:::chunking(future.scheduling, future.chunk.size))
}

without_call <- function(d) structure(d, call = NULL)

# The progress steps that reach the session while expr runs.
progress_steps <- function(expr) {
  old <- options(progressr.enable = TRUE)
  on.exit(options(old))
  seen <- 0
  progressr::with_progress(
    withCallingHandlers(expr, progression = function(p) if (p$type == "update") seen <<- seen + p$amount),
    handlers = progressr::handler_void())
  seen
}

# The library this package was loaded from, on R_LIBS for workers started from here.
with_library_on_r_libs <- function() {
  old <- Sys.getenv("R_LIBS", unset = NA)
  lib <- dirname(system.file(package = "quorvel"))
  Sys.setenv(R_LIBS = paste(c(lib, if (!is.na(old)) old), collapse = .Platform$path.sep))
  function() if (is.na(old)) Sys.unsetenv("R_LIBS") else Sys.setenv(R_LIBS = old)
}

layout_of <- function(x, y = NULL, kind = "coupling") {
  job <- list(kind = kind, x = x, y = y, lengths_x = lengths(x), lengths_y = if (!is.null(y)) lengths(y))
  list(job = job, columns = quorvel:::column_layout(job))
}

test_that("multisession and cluster plans give the sequential bits, with progress", {
  sequential <- reference()
  old <- future::plan()
  on.exit(future::plan(old), add = TRUE)
  future::plan(future::multisession, workers = 2)
  expect_identical(reference(future.chunk.size = 100), sequential)
  expect_identical(reference(future.scheduling = 3), sequential)
  # cluster workers started here find the package through R_LIBS
  on.exit(with_library_on_r_libs()(), add = TRUE)
  future::plan(future::cluster, workers = c("localhost", "localhost"))
  expect_identical(reference(future.chunk.size = 100), sequential)
  skip_if_not_installed("progressr")
  expect_identical(progress_steps(qdist(weight ~ Time | Chick, data = ChickWeight, method = "dtw",
                                        future.chunk.size = 100)), 1225)
})

test_that("progress is reported through progressr, one step a pair", {
  skip_if_not_installed("progressr")
  expect_identical(progress_steps(qdist(weight ~ Time | Chick, data = ChickWeight, method = "dtw")),
                   1225)
  expect_identical(progress_steps(pairwise_dtw()), 1200)
})

test_that("the schedule is a function of the call: every pair once, equal work, above the floor", {
  set.seed(3)
  long <- lapply(1:1000, function(i) cumsum(rnorm(sample(100:300, 1))))  # about 20 s of work
  launch <- quorvel:::launch_costs
  cases <- list(
    # name = list(layout, workers, launch, the number of chunks or NULL for the session)
    "a long DTW on 4 local workers: at least two chunks a worker" =
      list(layout_of(long), 4L, launch[["cluster"]], NA),
    "the same on 3 forked workers" = list(layout_of(long), 3L, launch[["multicore"]], NA),
    "the same on workers started a process a future: fewer, longer chunks" =
      list(layout_of(long), 4L, launch[["callr"]], NA),
    "a cross DTW, columns of y" = list(layout_of(long[1:150], long), 3L, launch[["cluster"]], NA),
    "ChickWeight's 1225 pairs: shorter than two launches' floors" =
      list(layout_of(chick_series()), 4L, launch[["cluster"]], NULL),
    "300 x 50 DTW on a scheduler, 100 workers: in the session" =
      list(layout_of(lapply(1:300, function(i) rnorm(50))), 100L, launch[["batchtools"]], NULL),
    "40 x 100000 pointwise: sending the rows costs more than the pairs" =
      list(layout_of(lapply(1:40, function(i) rnorm(1e5)), kind = "pointwise"), 4L,
           launch[["cluster"]], NULL))
  counts <- list()
  for (name in names(cases)) {
    case <- cases[[name]]
    job <- case[[1]]$job
    columns <- case[[1]]$columns
    size <- sum(columns$count)
    chunks <- quorvel:::plan_chunks(job, columns, size, case[[2]], case[[3]])
    if (is.null(case[[4]])) {
      expect_null(chunks, label = name)
      next
    }
    counts[[name]] <- length(chunks)
    from <- unlist(lapply(chunks, `[[`, "from"))
    to <- unlist(lapply(chunks, `[[`, "to"))
    expect_identical(c(from[1], from[-1] - to[-length(to)], to[length(to)]),
                     c(1, rep(1, length(from) - 1), size), label = name)
    work <- vapply(chunks, quorvel:::chunk_work, 0)
    # equal shares, give or take the pair where a chunk is cut
    expect_lte(max(abs(work - mean(work))), max(columns$work / columns$count), label = name)
    # no chunk's launch and data more than its share of its work (units: microseconds)
    cost <- case[[3]] + quorvel:::send_seconds_per_double *
      vapply(chunks, quorvel:::chunk_doubles, 0, job = job)
    expect_true(all(1e-6 * work >= quorvel:::launch_share * cost), label = name)
    expect_gte(length(chunks), if (case[[3]] < 0.1) 2 * case[[2]] else 2, label = name)
    # whole rounds: no worker left idle while the last chunks run
    if (length(chunks) > case[[2]]) expect_true(length(chunks) %% case[[2]] == 0, label = name)
  }
  expect_lt(counts[[3]], counts[[1]])
  # the user's chunking, as future.apply reads it, followed as given
  case <- cases[[5]][[1]]
  n_chunks <- function(...) {
    length(quorvel:::plan_chunks(case$job, case$columns, 1225, 4L, launch[["cluster"]],
                                 quorvel:::chunking(...)))
  }
  expect_identical(c(n_chunks(NULL, 100), n_chunks(NULL, 1e6), n_chunks(2, NULL), n_chunks(TRUE, NULL),
                     n_chunks(FALSE, NULL)), c(13L, 1L, 8L, 4L, 1225L))
  expect_error(qdist(chick_series(), method = "dtw", future.chunk.size = 0), "future.chunk.size")
  expect_error(qdist(chick_series(), method = "dtw", future.scheduling = "a"), "future.scheduling")
})

test_that("each chunk's worker is sent only the subjects its pairs read", {
  series <- chick_series()
  jobs <- list(dist = list(kind = "coupling", x = series, y = NULL, max_mode = 0L, values_only = 1L),
               cross = list(kind = "coupling", x = series[1:5], y = series, max_mode = 1L,
                            values_only = 0L),
               pairwise = list(kind = "coupling", x = series[1:20], y = rev(series)[1:20],
                               pairwise = TRUE, max_mode = 0L, values_only = 0L))
  for (job in jobs) {
    job$lengths_x <- lengths(job$x)
    job$lengths_y <- if (!is.null(job$y)) lengths(job$y)
    columns <- quorvel:::column_layout(job)
    size <- sum(columns$count)
    chunks <- quorvel:::split_positions(columns, size, rep(1, 4))
    sent <- lapply(chunks, quorvel:::chunk_job, job = job)
    # a subject left out would fail the call or change a value
    for (k in seq_along(chunks))
      expect_identical(quorvel:::run_chunk(chunks[[k]], sent[[k]], NULL),
                       quorvel:::run_chunk(chunks[[k]], job, NULL))
    if (isTRUE(job$pairwise))
      expect_identical(unlist(lapply(chunks, quorvel:::run_chunk, job = job, p = NULL)),
                       mapply(raw_frechet, job$x, job$y, 0, 0, USE.NAMES = FALSE))
    # only the first "dist" chunk reads every subject
    left_out <- vapply(sent, function(s) sum(vapply(c(s$x, s$y), is.null, NA)), 0)
    expect_identical(left_out[1] == 0, is.null(job$y))
    expect_true(all(left_out[-1] > 0))
  }
})

test_that("an interrupted parallel call leaves its workers free for the next call", {
  skip_on_cran()
  skip_on_os("windows")
  old <- future::plan()
  on.exit(future::plan(old), add = TRUE)
  future::plan(future::multisession, workers = 2)
  set.seed(2)
  big <- lapply(1:1000, function(i) cumsum(rnorm(400)))  # minutes of work, in chunks of about a second
  small <- big[1:30]
  expected <- without_call(qdist(small, method = "dtw"))
  expect_identical(without_call(qdist(small, method = "dtw", future.scheduling = 1)), expected)
  # SIGINT to the session alone, as RStudio sends it (a terminal's Ctrl-C,
  # which reaches the workers too, is typed by make test's interrupt suite)
  system(sprintf("(sleep 1; kill -INT %d) &", Sys.getpid()))
  expect_identical(tryCatch(qdist(big, method = "dtw"), interrupt = function(e) "interrupted"),
                   "interrupted")
  # with workers still on the old chunks this would wait for them
  expect_lt(system.time(again <- qdist(small, method = "dtw", future.scheduling = 1))[["elapsed"]], 10)
  expect_identical(without_call(again), expected)
})

test_that("a worker without the package: the chunk is named, the mend given, the others collected", {
  skip_on_cran()
  skip_if(nzchar(system.file(package = "quorvel", lib.loc = .Library.site)),
          "quorvel is in the site library, which every worker finds")
  restore <- with_library_on_r_libs()
  good <- future::makeClusterPSOCK(2)
  restore()
  on.exit(parallel::stopCluster(good), add = TRUE)
  # R itself and the libraries of future and what it imports, which R CMD check
  # may take off the site library path
  needs <- c("future", "globals", "listenv", "parallelly", "digest")
  libs <- unique(c(.Library, dirname(find.package(needs, quiet = TRUE))))
  bare <- future::makeClusterPSOCK(1, rscript_libs = libs)
  on.exit(parallel::stopCluster(bare), add = TRUE)
  skip_if(!inherits(try(parallel::clusterEvalQ(bare, library(quorvel)), silent = TRUE), "try-error"),
          "the bare worker finds quorvel")
  old <- future::plan()
  on.exit(future::plan(old), add = TRUE)
  future::plan(future::cluster, workers = c(good[1], bare))
  expect_error(qdist(chick_series(), method = "dtw", future.chunk.size = 100),
               "chunk [0-9]+ of 13 .*could not load package 'quorvel'.*R_LIBS")
  # the good worker's chunks were collected: it serves the next call
  future::plan(future::cluster, workers = good)
  expect_identical(without_call(qdist(chick_series(), method = "dtw", future.chunk.size = 100)),
                   without_call(qdist(chick_series(), method = "dtw")))
})
