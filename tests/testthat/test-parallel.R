# The same pairs under other future plans give the same bits.
skip_if_not_installed("future")

reference <- function() {
  list(dtw = qdist(weight ~ Time | Chick, data = ChickWeight, method = "dtw"),
       euclidean = qdist(chick_wide(), method = "euclidean"),
       cross = qdist(chick_series()[1:7], chick_series(), method = "frechet", cost = "timeValue"))
}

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

test_that("multisession and cluster plans give the sequential bits", {
  sequential <- suppressWarnings(reference())
  old <- future::plan()
  on.exit(future::plan(old), add = TRUE)
  future::plan(future::multisession, workers = 2)
  expect_identical(suppressWarnings(reference()), sequential)
  cl <- parallel::makeCluster(2, type = "PSOCK")
  on.exit(parallel::stopCluster(cl), add = TRUE)
  future::plan(future::cluster, workers = cl)
  expect_identical(suppressWarnings(reference()), sequential)
  # every worker's progress reaches the session
  skip_if_not_installed("progressr")
  expect_identical(progress_steps(qdist(weight ~ Time | Chick, data = ChickWeight, method = "dtw")),
                   1225)
})

test_that("the chunks cover every pair once, later ones with less work by the lead", {
  job <- list(kind = "coupling", x = chick_series(), y = NULL)
  job$lengths_x <- lengths(job$x)
  columns <- quorvel:::column_layout(job)
  total <- sum(columns$work)
  pair_work <- rep(columns$work / columns$count, columns$count)
  for (lead in c(0, total / 40, total)) {
    chunks <- quorvel:::split_positions(columns, 1225, quorvel:::launch_shares(total, 4L, lead))
    expect_length(chunks, 4L)
    from <- unlist(lapply(chunks, `[[`, "from"))
    to <- unlist(lapply(chunks, `[[`, "to"))
    expect_identical(from[-1], to[-length(to)] + 1)
    expect_identical(c(from[1], to[length(to)]), c(1, 1225))
    work <- vapply(chunks, function(ch) sum(pair_work[ch$from[1]:ch$to[length(ch$to)]]), 0)
    expect_equal(sum(work), total)
    expect_equal(vapply(chunks, quorvel:::chunk_work, 0), work)
    # each step down is the lead, capped so that the last chunk keeps 3/4 of the mean,
    # give or take the two pairs where the chunks are cut
    step <- min(lead, total / 24)
    expect_lte(max(abs(-diff(work) - step)), 2 * max(columns$work / columns$count))
  }
})

test_that("progress is reported through progressr, one step a pair", {
  skip_if_not_installed("progressr")
  expect_identical(progress_steps(qdist(weight ~ Time | Chick, data = ChickWeight, method = "dtw")),
                   1225)
})

test_that("each chunk's worker is sent only the subjects its pairs read", {
  series <- chick_series()
  jobs <- list(dist = list(kind = "coupling", x = series, y = NULL, max_mode = 0L, values_only = 1L),
               cross = list(kind = "coupling", x = series[1:5], y = series, max_mode = 1L,
                            values_only = 0L))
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
    # only the first "dist" chunk reads every subject
    left_out <- vapply(sent, function(s) sum(vapply(c(s$x, s$y), is.null, NA)), 0)
    expect_identical(left_out[1] == 0, is.null(job$y))
    expect_true(all(left_out[-1] > 0))
  }
})

test_that("a long call is cut into guided chunks, handed out as workers free up", {
  shares <- quorvel:::guided_shares(1000, 4L, 10)
  expect_equal(sum(shares), 1000)
  expect_gt(length(shares), 4L)
  expect_true(all(diff(shares) <= 0))
  expect_gte(min(head(shares, -1)), 10)
  # the session's figures decide: without them, or with workers of equal
  # speeds, one chunk a worker
  timing <- quorvel:::launch_timing
  saved <- as.list(timing)
  on.exit({
    rm(list = ls(timing), envir = timing)
    list2env(saved, timing)
  })
  rm(list = ls(timing), envir = timing)
  expect_length(quorvel:::chunk_shares("coupling 1", 1400, 4L, TRUE), 4L)
  # figures of quick launches, slow pairs and unequal workers: each call is guided
  guided <- function(expr, spread = 2) {
    assign("launch", 1e-4, envir = timing)
    assign("spread", spread, envir = timing)
    for (key in c("coupling 1", "coupling 0", "pointwise ")) assign(key, c(1, 2e4), envir = timing)
    expr
  }
  expect_length(guided(quorvel:::chunk_shares("coupling 1", 1400, 4L, TRUE), spread = 1.05), 4L)
  expect_gt(length(guided(quorvel:::chunk_shares("coupling 1", 1400, 4L, TRUE))), 4L)
  # workers started for each future (multicore, other backends): one chunk a worker
  expect_length(guided(quorvel:::chunk_shares("coupling 1", 1400, 4L, FALSE)), 4L)
  sequential <- suppressWarnings(reference())
  old <- future::plan()
  on.exit(future::plan(old), add = TRUE)
  future::plan(future::multisession, workers = 2)
  expect_identical(guided(qdist(weight ~ Time | Chick, data = ChickWeight, method = "dtw")),
                   sequential$dtw)
  expect_identical(guided(suppressWarnings(qdist(chick_wide(), method = "euclidean"))),
                   sequential$euclidean)
  expect_identical(guided(qdist(chick_series()[1:7], chick_series(), method = "frechet",
                                cost = "timeValue")), sequential$cross)
  skip_if_not_installed("progressr")
  expect_identical(progress_steps(guided(qdist(weight ~ Time | Chick, data = ChickWeight,
                                               method = "dtw"))), 1225)
})
