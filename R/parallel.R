# The pairs of a result, in the order of the result's vector: for a "dist"
# the lower triangle by columns (column a holds the pairs (a, b), b > a), for
# cross-distances the n x m matrix by columns. The positions are cut into
# contiguous chunks for the workers of the user's future plan, so that all
# workers finish together, and each chunk reports its progress in pieces.

compute_pairs <- function(job, size) {
  if (size == 0) return(numeric(0))
  job$lengths_x <- lengths(job$x)
  job$lengths_y <- if (!is.null(job$y)) lengths(job$y)
  columns <- column_layout(job)
  workers <- parallel_workers()
  p <- progress_reporter(size)
  if (workers == 1L) return(run_chunk(split_positions(columns, size, 1)[[1L]], job, p))
  # Each chunk's values are copied into the result's vector and dropped.
  pieces <- run_futures(job, columns, size, workers, p)
  values <- numeric(size)
  at <- 0
  for (k in seq_along(pieces)) {
    n <- length(pieces[[k]])
    if (n) values[(at + 1):(at + n)] <- pieces[[k]]
    pieces[k] <- list(NULL)
    at <- at + n
  }
  values
}

# What this session has measured of its parallel calls: how long launching one
# future takes (seconds; the quickest launch of a call, since a slow one is a
# plan waiting for a free worker or setting itself up), how far apart the
# workers' speeds were (the quickest chunk's work a second over the slowest
# one's), and for each kind of job the seconds the workers spent and the
# units of expected work they did. Each call halves the weight of the figures
# before it, so they follow the machine.
launch_timing <- new.env(parent = emptyenv())

# The workers' head start in units of work: futures launch one after the
# other, so the k-th worker starts about k launches after the first.
launch_lead <- function(key) {
  if (is.null(launch_timing$launch) || is.null(launch_timing[[key]])) return(0)
  spent <- launch_timing[[key]]
  if (spent[1] <= 0) 0 else launch_timing$launch * spent[2] / spent[1]
}

note_timing <- function(key, launches, chunks, seconds) {
  old <- launch_timing$launch
  launch_timing$launch <- if (is.null(old)) min(launches) else (old + min(launches)) / 2
  work <- vapply(chunks, chunk_work, 0)
  timed <- seconds >= 0.005  # shorter ones are mostly the clock
  if (sum(timed) >= 2L) {
    speed <- work[timed] / seconds[timed]
    old <- launch_timing$spread
    spread <- max(speed) / min(speed)
    launch_timing$spread <- if (is.null(old)) spread else (old + spread) / 2
  }
  old <- launch_timing[[key]]
  launch_timing[[key]] <- c(sum(seconds), sum(work)) + if (is.null(old)) 0 else old / 2
}

# The column of each position (from 1).
column_of <- function(columns, pos) findInterval(pos - 1, columns$offset)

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

# A chunk's work runs for at least this many launches of a future, so that
# handing it out costs its worker a tenth of its time at most.
piece_launches <- 10

# Workers this much apart in speed get guided chunks.
unequal_speeds <- 1.2

# The chunks' shares of the work (units of column_layout()). On workers that
# stay up between futures (`persistent`: multisession and cluster plans; a
# multicore plan forks, and other backends start, a process a future, which
# costs more than a launch measures), when this session's workers ran at
# unequal speeds (other machines, a loaded one) and the call is long enough
# that each worker has four of the smallest chunks to do, it is cut into
# guided chunks handed out as workers free up; otherwise one chunk a worker,
# launched together.
chunk_shares <- function(key, total, workers, persistent) {
  lead <- launch_lead(key)  # one launch, in units of work
  spread <- launch_timing$spread
  if (persistent && lead > 0 && !is.null(spread) && spread >= unequal_speeds &&
      total / workers >= 4 * piece_launches * lead) {
    return(guided_shares(total, workers, piece_launches * lead))
  }
  launch_shares(total, workers, lead)
}

# One chunk a worker. Chunk k (from 0) gets the mean work plus
# lead * ((workers - 1) / 2 - k), so that a worker starting k launches later
# finishes with the first; the lead is capped so that no chunk gets less than
# three quarters of the mean.
launch_shares <- function(total, workers, lead) {
  mean_work <- total / workers
  if (workers == 1L) return(mean_work)
  lead <- min(lead, mean_work / (2 * (workers - 1)))
  mean_work + lead * ((workers - 1) / 2 - seq_len(workers) + 1)
}

# Each chunk half of what is left for each worker, and none smaller than
# `smallest`: long chunks first, short ones last to finish together.
guided_shares <- function(total, workers, smallest) {
  shares <- numeric(0)
  left <- total
  while (left > 0) {
    share <- min(left, max(left / (2 * workers), smallest))
    shares <- c(shares, share)
    left <- left - share
  }
  shares
}

# One future a chunk, on the user's plan. A chunk's trajectories travel as one
# raw vector: future measures and walks a list global element by element
# (looking for futures inside), which for thousands of subjects costs more
# than the pairs of a chunk. XDR, so that a cluster of machines of other byte
# orders reads it too. One chunk a worker: with a progress bar the futures
# are polled together, so that every worker's progress shows as it comes;
# without one each is waited for in turn, which wakes on its result instead
# of polling. More chunks than workers are handed out by hand_out().
run_futures <- function(job, columns, size, workers, p) {
  key <- paste(job$kind, job$values_only)
  persistent <- inherits(future::plan("next"), "cluster")
  shares <- chunk_shares(key, sum(columns$work), workers, persistent)
  chunks <- split_positions(columns, size, shares)
  on_worker <- quote(asNamespace("quorvel")$chunk_on_worker(chunk, packed, p))
  launches <- numeric(length(chunks))
  start_chunk <- function(k) {
    start <- as.numeric(Sys.time())
    packed <- serialize(chunk_job(job, chunks[[k]]), NULL)
    f <- future::future(on_worker, substitute = FALSE,
                        globals = list(chunk = chunks[[k]], packed = packed, p = p),
                        packages = "quorvel", seed = FALSE, label = sprintf("quorvel-%d", k))
    launches[k] <<- as.numeric(Sys.time()) - start
    f
  }
  results <- if (length(chunks) > workers) {
    hand_out(length(chunks), workers, start_chunk)
  } else {
    futures <- lapply(seq_along(chunks), start_chunk)
    if (is.null(p)) lapply(futures, future::value) else future::value(futures)
  }
  note_timing(key, launches, chunks, vapply(results, `[[`, 0, "seconds"))
  lapply(results, `[[`, "values")
}

# Keeps `workers` chunks running, starting the next one as one resolves.
# resolved() is asked not to wait (by default it waits up to 10 ms on each
# busy worker); between passes the session sleeps a millisecond. resolved()
# also relays the workers' progress.
hand_out <- function(n, workers, start_chunk) {
  results <- vector("list", n)
  running <- list()
  ids <- integer()
  next_k <- 1L
  repeat {
    while (next_k <= n && length(running) < workers) {
      running[[length(running) + 1L]] <- start_chunk(next_k)
      ids <- c(ids, next_k)
      next_k <- next_k + 1L
    }
    if (!length(running)) break
    done <- vapply(running, future::resolved, NA, timeout = 0)
    if (!any(done)) {
      Sys.sleep(0.001)
      next
    }
    for (d in which(done)) results[[ids[d]]] <- future::value(running[[d]])
    running <- running[!done]
    ids <- ids[!done]
  }
  results
}

# The job as a chunk's worker needs it: the subjects the chunk does not read
# are NULL, so that they are not sent. A "dist" chunk pairs its columns with
# the later subjects; a cross chunk pairs all of x with its columns of y.
chunk_job <- function(job, chunk) {
  cols <- column_of(chunk$columns, c(chunk$from[1L], chunk$to[length(chunk$to)]))
  if (is.null(job$y)) {
    job$x[seq_len(cols[1L] - 1L)] <- list(NULL)
  } else {
    job$y[-(cols[1L]:cols[2L])] <- list(NULL)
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
# a pointwise distance about as much for every two time points.
column_layout <- function(job) {
  nx <- length(job$x)
  if (is.null(job$y)) {
    a <- seq_len(nx - 1L)
    count <- nx - a
    partners <- rev(cumsum(rev(job$lengths_x)))[a + 1L]
    first <- job$lengths_x[a]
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

# What a worker runs: the package is loaded there by the future.
# It also says how long the pairs took, for the next call's chunks.
chunk_on_worker <- function(chunk, packed, p) {
  job <- unserialize(packed)
  start <- as.numeric(Sys.time())
  values <- run_chunk(chunk, job, p)
  list(values = values, seconds = as.numeric(Sys.time()) - start)
}

# A chunk's values in one vector, allocated once: each piece is written into
# it as it is computed.
run_chunk <- function(chunk, job, p) {
  before <- chunk$from[1L] - 1
  out <- numeric(chunk$to[length(chunk$to)] - before)
  for (k in seq_along(chunk$from)) {
    out[(chunk$from[k] - before):(chunk$to[k] - before)] <-
      pair_values(chunk$from[k], chunk$to[k], job, chunk$columns)
    if (!is.null(p)) p(amount = chunk$to[k] - chunk$from[k] + 1)
  }
  out
}

# The values of positions from..to, a column at a time. The loops below are
# the hot path: one .C call a pair on vectors prepared once per subject. A
# "dist" column pairs subject `col` (first) with the later subjects; a cross
# column pairs every subject of x (first) with subject `col` of y.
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
    rows <- if (cross) lo:hi else col + lo:hi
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
