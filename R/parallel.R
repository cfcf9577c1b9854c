# The pairs of a result, in the order of the result's vector: for a "dist"
# the lower triangle by columns (column a holds the pairs (a, b), b > a), for
# cross-distances the n x m matrix by columns. The positions are cut into
# contiguous chunks of about equal expected work, one for each worker of the
# user's future plan, and each chunk reports its progress in pieces.

compute_pairs <- function(job, size) {
  if (size == 0) return(numeric(0))
  job$lengths_x <- lengths(job$x)
  job$lengths_y <- if (!is.null(job$y)) lengths(job$y)
  columns <- column_layout(job)
  workers <- parallel_workers()
  chunks <- split_positions(columns, size, workers)
  p <- progress_reporter(size)
  if (workers == 1L) {
    values <- lapply(chunks, run_chunk, job = job, p = p)
  } else {
    values <- run_futures(job, chunks, p)
  }
  unlist(values, use.names = FALSE)
}

# One future a chunk, on the user's plan. The trajectories travel as one raw
# vector, serialized once: future measures and walks a list global element by
# element (looking for futures inside), which for thousands of subjects costs
# more than the pairs of a chunk. XDR, so that a cluster of machines of other
# byte orders reads it too. With a progress bar the futures are polled
# together, so that every worker's progress shows as it comes; without one
# each is waited for in turn, which wakes on its result instead of polling.
run_futures <- function(job, chunks, p) {
  packed <- serialize(job, NULL)
  on_worker <- quote(asNamespace("quorvel")$chunk_on_worker(chunk, packed, p))
  futures <- lapply(seq_along(chunks), function(k) {
    future::future(on_worker, substitute = FALSE,
                   globals = list(chunk = chunks[[k]], packed = packed, p = p),
                   packages = "quorvel", seed = FALSE, label = sprintf("quorvel-%d", k))
  })
  if (is.null(p)) lapply(futures, future::value) else future::value(futures)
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

# Contiguous position ranges of about equal work: `workers` chunks, each in
# pieces of about 1% of all pairs for progress.
split_positions <- function(columns, size, workers) {
  k <- min(workers, size)
  bounds <- size
  if (k > 1L) {
    cum <- cumsum(columns$work)
    target <- cum[length(cum)] * seq_len(k - 1L) / k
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
chunk_on_worker <- function(chunk, packed, p) run_chunk(chunk, unserialize(packed), p)

run_chunk <- function(chunk, job, p) {
  out <- vector("list", length(chunk$from))
  for (k in seq_along(chunk$from)) {
    out[[k]] <- pair_values(chunk$from[k], chunk$to[k], job, chunk$columns)
    if (!is.null(p)) p(amount = chunk$to[k] - chunk$from[k] + 1)
  }
  unlist(out, use.names = FALSE)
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
  first_col <- findInterval(from - 1, columns$offset)
  last_col <- findInterval(to - 1, columns$offset)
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
