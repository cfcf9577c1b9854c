# The pairs of a result, in the order of the result's vector: for a "dist"
# the lower triangle by columns (column a holds the pairs (a, b), b > a), for
# cross-distances the n x m matrix by columns. On a parallel future plan the
# positions are cut into contiguous chunks of about equal expected work, one
# future a chunk; each chunk reports its progress in pieces. The chunks depend
# only on the data, the plan's kind, its number of workers and the user's
# chunking: nothing is kept between calls.

compute_pairs <- function(job, size, chunking = list()) {
  if (size == 0) return(numeric(0))
  job$lengths_x <- lengths(job$x)
  job$lengths_y <- if (!is.null(job$y)) lengths(job$y)
  columns <- column_layout(job)
  workers <- parallel_workers()
  chunks <- if (workers > 1L) {
    plan_chunks(job, columns, size, workers, launch_seconds(future::plan("next")), chunking)
  }
  p <- progress_reporter(size)
  if (is.null(chunks)) return(run_chunk(split_positions(columns, size, 1)[[1L]], job, p))
  # The chunks' values and the result exist together once either way; unlist
  # copies them three times faster than writing each into a vector.
  unlist(run_futures(job, chunks, p, workers), use.names = FALSE)
}

# What a chunk's future costs before any data, in seconds of its worker's
# time: started, sent and collected. Measured with bench/parallel.R's
# launch rows (AMD EPYC, 4 workers):
#   cluster (multisession, cluster)  0.05  with R's default socket options:
#                                          about 40 ms of it is the worker
#                                          waiting for the rest of the launch
#                                          message (delayed acknowledgement)
#   cluster, no-delay sockets        0.01  socketOptions "no-delay" set when
#                                          the plan opened them (taken from
#                                          the option as it is now): 3 ms of
#                                          the session's time and a round trip
#   multicore                        0.04  a fork of the session and its exit
#   callr                            0.5   a new R process a future
#   batchtools (a scheduler's jobs)  5     a job written, submitted, scheduled
#                                          and polled for (3.6 to 5.8 s for two
#                                          small jobs on an idle Slurm)
# Other backends count as starting a process.
launch_costs <- c(batchtools = 5, callr = 0.5, multicore = 0.04, cluster = 0.05,
                  cluster_no_delay = 0.01)
launch_other <- 0.5

launch_seconds <- function(plan) {
  if (inherits(plan, "cluster") && "no-delay" %in% getOption("socketOptions")) {
    return(launch_costs[["cluster_no_delay"]])
  }
  kind <- names(launch_costs)[vapply(names(launch_costs), function(k) inherits(plan, k), NA)]
  if (length(kind)) launch_costs[[kind[1L]]] else launch_other
}

# Sending a chunk's trajectories to its worker: serialising them in the
# session and reading them on the worker, about 5 ns a byte on one machine.
send_seconds_per_double <- 4e-8

# The default chunking. Each chunk's expected work is at least launch_share
# times what launching it and sending its trajectories cost, so that no
# chunk's launch is more than a tenth of it; below two such chunks the call
# runs in the session. Within that, each worker gets chunks_per_worker chunks
# (more than one, so that a worker that finishes early takes the next one),
# and no chunk is longer than longest_chunk seconds (or its floor, if
# larger), so that an interrupt that reaches the session alone leaves its
# workers at most that much work to finish. Past one a worker, the count is a
# multiple of the workers: equal chunks then end in whole rounds.
launch_share <- 10
chunks_per_worker <- 2
longest_chunk <- 1

# The chunks of a parallel call, or NULL to run it in the session.
# `chunking` holds the user's future.chunk.size (pairs per chunk, on average:
# the chunks are cut to equal work) or future.scheduling (chunks per worker;
# TRUE is 1, FALSE a chunk a pair), as future.apply reads them; either
# replaces the default and is followed even where it makes a single chunk.
plan_chunks <- function(job, columns, size, workers, launch, chunking = list()) {
  if (!is.null(chunking$chunk_size) || !is.null(chunking$scheduling)) {
    s <- chunking$scheduling
    n <- if (!is.null(chunking$chunk_size)) ceiling(size / chunking$chunk_size)
         else if (isTRUE(s)) workers else if (isFALSE(s)) size else max(1, round(workers * s))
    if (n >= size) return(lapply(seq_len(size), function(i) list(from = i, to = i, columns = columns)))
    return(split_positions(columns, size, rep(1, n)))
  }
  total <- sum(columns$work) * 1e-6  # column_layout()'s units are microseconds
  floor_work <- launch_share * launch
  n <- max(chunks_per_worker * workers, ceiling(total / max(longest_chunk, floor_work)))
  n <- min(n, floor(total / floor_work), size)
  if (n > workers) n <- workers * (n %/% workers)
  # Fewer chunks while one of them is worth less than launch_share times its
  # launch and the sending of its trajectories.
  while (n >= 2) {
    chunks <- split_positions(columns, size, rep(1, n))
    cost <- launch + send_seconds_per_double * vapply(chunks, chunk_doubles, 0, job = job)
    if (length(chunks) >= 2 && all(1e-6 * vapply(chunks, chunk_work, 0) >= launch_share * cost))
      return(chunks)
    n <- if (n > workers) workers * ((n - 1) %/% workers) else floor(0.8 * n)
  }
  NULL
}

# The column of each position (from 1).
column_of <- function(columns, pos) findInterval(pos - 1, columns$offset)

# The first and last column of a chunk.
chunk_columns <- function(chunk) column_of(chunk$columns, c(chunk$from[1L], chunk$to[length(chunk$to)]))

# Units of work of a chunk's positions; column_layout() spreads a column's
# work evenly over its pairs.
chunk_work <- function(chunk) {
  columns <- chunk$columns
  before <- c(0, cumsum(columns$work))
  through <- function(pos) {
    if (pos == 0) return(0)
    col <- column_of(columns, pos)
    before[col] + (pos - columns$offset[col]) * columns$work[col] / columns$count[col]
  }
  through(chunk$to[length(chunk$to)]) - through(chunk$from[1L] - 1)
}

# The doubles of the trajectories chunk_job() sends with a chunk.
chunk_doubles <- function(chunk, job) {
  cols <- chunk_columns(chunk)
  if (is.null(job$y)) sum(job$lengths_x[cols[1L]:length(job$x)])
  else if (isTRUE(job$pairwise))
    sum(job$lengths_x[cols[1L]:cols[2L]], job$lengths_y[cols[1L]:cols[2L]])
  else sum(job$lengths_x) + sum(job$lengths_y[cols[1L]:cols[2L]])
}

# The job as a chunk's worker needs it: the subjects the chunk does not read
# are NULL, so that they are not sent. A "dist" chunk pairs its columns with
# the later subjects; a cross chunk pairs all of x with its columns of y; a
# pairwise chunk reads its own pairs (x[i], y[i]) alone.
chunk_job <- function(job, chunk) {
  cols <- chunk_columns(chunk)
  if (is.null(job$y)) {
    job$x[seq_len(cols[1L] - 1L)] <- list(NULL)
  } else {
    job$y[-(cols[1L]:cols[2L])] <- list(NULL)
    if (isTRUE(job$pairwise)) job$x[-(cols[1L]:cols[2L])] <- list(NULL)
  }
  job
}

# Workers of the user's plan; 1 without future or with a sequential plan.
parallel_workers <- function() {
  if (!isNamespaceLoaded("future") || inherits(future::plan("next"), "sequential")) return(1L)
  w <- future::nbrOfWorkers()
  if (!is.finite(w)) 64L else max(1L, as.integer(w))
}

progress_reporter <- function(size) {
  if (size < 1000 || !requireNamespace("progressr", quietly = TRUE)) return(NULL)
  progressr::progressor(steps = size, envir = parent.frame())
}

# Per column: its first position - 1, its pair count, and its expected work.
# A call costs about a microsecond; a Frechet grid about a nanosecond a cell,
# a pointwise distance about as much for every two time points. A pairwise
# job (x[i] with y[i] only) has a column a pair.
column_layout <- function(job) {
  nx <- length(job$x)
  if (is.null(job$y)) {
    a <- seq_len(nx - 1L)
    count <- nx - a
    partners <- rev(cumsum(rev(job$lengths_x)))[a + 1L]
    first <- job$lengths_x[a]
  } else if (isTRUE(job$pairwise)) {
    count <- rep(1, nx)
    partners <- job$lengths_x
    first <- job$lengths_y
  } else {
    count <- rep(nx, length(job$y))
    partners <- rep(sum(job$lengths_x), length(job$y))
    first <- job$lengths_y
  }
  per_cell <- if (job$kind == "coupling") 1e-3 * first * partners else 1e-3 * partners
  list(offset = c(0, cumsum(count))[seq_along(count)], count = count,
       work = count + per_cell)
}

# Contiguous position ranges with the given shares of the work, each in
# pieces of about 1% of all pairs for progress.
split_positions <- function(columns, size, shares) {
  bounds <- size
  if (length(shares) > 1L) {
    cum <- cumsum(columns$work)
    target <- cum[length(cum)] * cumsum(shares)[-length(shares)] / sum(shares)
    col <- findInterval(target, cum) + 1L
    before <- c(0, cum)[col]
    share <- (target - before) / columns$work[col]
    bounds <- unique(c(pmin(size, pmax(1, round(columns$offset[col] + share * columns$count[col]))),
                       size))
  }
  from <- c(1, bounds[-length(bounds)] + 1)
  piece <- max(1, ceiling(size / 100))
  lapply(seq_along(bounds), function(i) {
    starts <- seq(from[i], bounds[i], by = piece)
    list(from = starts, to = pmin(c(starts[-1L] - 1, bounds[i]), bounds[i]), columns = columns)
  })
}

# A chunk's values in one vector, allocated once: each piece is written into
# it as it is computed. Its progress is reported at most every
# progress_seconds and at its end: on a worker each report is a message to
# the session (25 a chunk cost 4% of a 2000 x 12 DTW on 4 workers).
progress_seconds <- 0.2

run_chunk <- function(chunk, job, p) {
  before <- chunk$from[1L] - 1
  out <- numeric(chunk$to[length(chunk$to)] - before)
  done <- 0
  last <- proc.time()[[3L]]
  for (k in seq_along(chunk$from)) {
    out[(chunk$from[k] - before):(chunk$to[k] - before)] <-
      pair_values(chunk$from[k], chunk$to[k], job, chunk$columns)
    done <- done + chunk$to[k] - chunk$from[k] + 1
    if (!is.null(p) && (k == length(chunk$from) || proc.time()[[3L]] - last >= progress_seconds)) {
      p(amount = done)
      done <- 0
      last <- proc.time()[[3L]]
    }
  }
  out
}

# The values of positions from..to, a column at a time. The loops below are
# the hot path: one .C call a pair on vectors prepared once per subject. A
# "dist" column pairs subject `col` (first) with the later subjects; a cross
# column pairs every subject of x (first) with subject `col` of y; a pairwise
# column, subject `col` of x with subject `col` of y.
pair_values <- function(from, to, job, columns) {
  out <- numeric(to - from + 1)
  res <- double(1)
  k <- 0L
  cross <- !is.null(job$y)
  others <- job$x
  n_others <- job$lengths_x
  first_col <- column_of(columns, from)
  last_col <- column_of(columns, to)
  for (col in first_col:last_col) {
    lo <- max(from - columns$offset[col], 1)
    hi <- min(to - columns$offset[col], columns$count[col])
    rows <- if (isTRUE(job$pairwise)) col else if (cross) lo:hi else col + lo:hi
    fixed <- if (cross) job$y[[col]] else job$x[[col]]
    n_fixed <- if (cross) job$lengths_y[col] else job$lengths_x[col]
    if (job$kind == "pointwise") {
      power <- job$power
      for (r in rows) {
        k <- k + 1L
        out[k] <- if (cross) {
          .C(C_distance, others[[r]], fixed, n_fixed, power, res, NAOK = TRUE)[[5L]]
        } else {
          .C(C_distance, fixed, others[[r]], n_fixed, power, res, NAOK = TRUE)[[5L]]
        }
      }
    } else {
      mm <- job$max_mode
      vo <- job$values_only
      for (r in rows) {
        k <- k + 1L
        out[k] <- if (cross) {
          .C(C_distFrechet, others[[r]], fixed, n_others[r], n_fixed, mm, vo, res, NAOK = TRUE)[[7L]]
        } else {
          .C(C_distFrechet, fixed, others[[r]], n_fixed, n_others[r], mm, vo, res, NAOK = TRUE)[[7L]]
        }
      }
    }
  }
  out
}

# The user's chunking, checked at the door.
chunking <- function(scheduling, chunk_size) {
  if (!is.null(chunk_size) && (!is.numeric(chunk_size) || length(chunk_size) != 1L ||
                               is.na(chunk_size) || chunk_size < 1))
    stop("'future.chunk.size' must be NULL or a number of pairs, 1 or more", call. = FALSE)
  if (!is.null(scheduling) && !(isTRUE(scheduling) || isFALSE(scheduling) ||
                                (is.numeric(scheduling) && length(scheduling) == 1L &&
                                 !is.na(scheduling) && scheduling >= 0)))
    stop("'future.scheduling' must be NULL, TRUE, FALSE or a number of chunks per worker, 0 or more",
         call. = FALSE)
  list(scheduling = scheduling, chunk_size = chunk_size)
}
