#' Distances between trajectories
#'
#' All pairwise distances of a set of trajectories, as a `"dist"` object, or
#' the distances between two sets, as a matrix. A trajectory is one subject's
#' measurements at equally spaced times.
#'
#' @param x The trajectories: a numeric matrix or data frame (one row a
#'   subject, one column a time point), a list of numeric vectors (of any
#'   lengths for `"frechet"` and `"dtw"`), or long data as a formula
#'   `value ~ time | subject` with `data`. Integers and logicals are taken as
#'   doubles. See Input classes for classed vectors.
#' @param y `NULL` for all pairs of `x`, or a second set of trajectories in
#'   any of the same forms: the result is then the matrix of distances from
#'   each trajectory of `x` (rows) to each of `y` (columns).
#' @param method The distance. Pointwise, comparing time point k with time
#'   point k only (trajectories of equal lengths): `"euclidean"`,
#'   `"manhattan"`, `"maximum"`, `"canberra"`, `"binary"` or `"minkowski"`
#'   (with `p`). Along the best coupling of the time points (any lengths):
#'   `"frechet"`, the discrete Fréchet distance (the largest point cost
#'   along the coupling), or `"dtw"`, dynamic time warping (the sum of the
#'   point costs). Abbreviations are accepted.
#' @param p The order of the Minkowski distance, a positive number.
#' @param cost For `"frechet"` and `"dtw"`, the cost of coupling point i of
#'   one trajectory with point j of the other: `"values"`, the absolute
#'   difference of the values; `"timeValue"`, the Euclidean distance between
#'   the points (i, value) and (j, value), where one time step weighs as much
#'   as one unit of value.
#' @param na.rm For `"frechet"` and `"dtw"`: drop the missing values of each
#'   trajectory before the coupling (see Missing values, zeros and infinities). Ignored by the
#'   pointwise methods, which have rules of their own.
#' @param data A data frame for the formula form of `x` (and `y`).
#' @param diag,upper Passed on to the `"dist"` object, for printing, as in
#'   [stats::dist()].
#' @param future.scheduling,future.chunk.size How a parallel call is cut into
#'   chunks, one future each, as in future.apply: `future.scheduling` chunks
#'   for each worker (`TRUE` one, `FALSE` one a pair) or about
#'   `future.chunk.size` pairs a chunk (which wins if both are given), of
#'   equal expected work. Followed as given, even where that makes a single
#'   chunk. `NULL`, the default, sizes the chunks for the plan (see Parallel
#'   computing and progress).
#'
#' @section Input classes:
#' A number is used as the double it is. A vector or matrix whose class gives
#' its storage another meaning is refused, with an error that names the
#' argument and the class: `factor`, `Date`, `POSIXct`, `difftime` and any
#' other class (convert it first, for example `as.numeric(d, units = "days")`
#' for a `difftime`). A `"ts"`, `"mts"`, `"table"` or [I()] object is taken as its
#' numbers: a `"ts"` in a list is one trajectory (its [time()] is its time
#' axis in [coupling()]'s plot), a `"mts"` is a matrix with a row a subject,
#' as for [stats::dist()]. An `integer64` vector or matrix (package bit64) is
#' converted by bit64's own `as.double()` method, exact up to 2^53 and the
#' nearest double beyond. In long data the time may also be a `Date`,
#' `POSIXct` or `difftime`: times only order each subject's points and
#' place them on the plot.
#'
#' @section Missing values, zeros and infinities:
#' The pointwise methods compare time point k of one trajectory with time
#' point k of the other, leave out the pairs they cannot use and, for the
#' sums, scale the result up to the full length n (multiply by n, divide by
#' the pairs left). A pair of trajectories with no pair of points left, or of
#' length 0, is `NA`.
#'
#' | method | pairs left out | scaled | zeros | infinities |
#' |---|---|---|---|---|
#' | euclidean, manhattan, minkowski | `NA`, `NaN` or infinite in either | yes | plain values | left out |
#' | maximum | `NA` or `NaN` in either, the same infinity in both | no | plain values | counted: `Inf` |
#' | canberra | `NA` or `NaN` in either | yes | a pair of zeros is a term of 1 | its term (`Inf/Inf`, `NaN`) dropped, not scaled for |
#' | binary | `NA`, `NaN` or infinite in either, or both zero | no | both zero: left out | left out |
#'
#' Binary is the share of the pairs left with exactly one zero; with no pair
#' left it is `NA`. Where these rules differ from [stats::dist()]:
#' - Euclidean, Manhattan, Minkowski: `dist` gives `Inf` for an infinity
#'   against a finite value.
#' - Canberra: `dist` leaves a pair of zeros out and rescales, so a
#'   trajectory with zeros is at distance 0 from itself there but not here
#'   (`qdist(rbind(c(0, 1), c(0, 1)), method = "canberra")` is 1); it takes
#'   an infinity against a finite value as a term of 1; it rescales for a
#'   dropped `NaN` term.
#' - Binary: `dist` gives 0 where no pair has a nonzero value.
#' - Euclidean takes its square root as `S^0.5`, which can differ from
#'   `dist`'s `sqrt(S)` by one unit in the last place (ulp); so can
#'   Minkowski with `p = 0.5`, whose `S^2` `dist` takes as `S * S`.
#' - A sum over the m of n pairs left is scaled as `S * n / m`, where `dist`
#'   takes `S / (m / n)`. With missing values Euclidean, Manhattan, Canberra
#'   and Minkowski with `p` 1.5 or 3 differed from `dist` by up to 2 ulp,
#'   Minkowski with `p = 0.5` by up to 6 (the largest differences over about
#'   two million random pairs for each, with 2% to 70% of the values
#'   missing).
#'
#' Maximum and binary give `dist`'s bits, and so do the others on complete
#' data (Canberra without zeros) but for the two roots above.
#'
#' `"frechet"` and `"dtw"` do not skip anything: a missing value anywhere in
#' either trajectory makes the distance `NA`, an infinite one makes it `Inf`
#' (or `NaN` where two infinities of one sign meet). With `na.rm = TRUE` each
#' trajectory's `NA` and `NaN` values are dropped first (not its
#' infinities), which is what dropout data needs (a subject observed at fewer
#' times is compared on the times it has). The coupling then runs over the
#' observed points in their order: for `cost = "timeValue"` the time of a
#' point is its position among the observed points, so a gap inside a series
#' closes up (a dropout at the end changes nothing before it). A trajectory
#' with no value left gives `NA`.
#'
#' When the result holds `NA`, `NaN` or infinite distances, which
#' [stats::hclust()] refuses, one warning counts each kind and says what
#' would help.
#'
#' @section Long data at irregular times:
#' For the pointwise methods, long data become one row a subject over the
#' union of all subjects' times, `NA` where a subject has no measurement, so
#' two subjects are compared at the times both have (with long data in `x`
#' and `y`, the union of the times of both). When the subjects are
#' measured at times of their own (each subject's own schedule, rather than
#' common visits), a pair shares few times and its distance rests on those
#' few: two subjects with one time in common are at distance 0 if they agree
#' there. `qdist()` warns once, with the figures, when a pair of subjects
#' shares on average fewer than half of the times a subject has on average
#' (each time measured for c subjects is shared by c(c - 1)/2 pairs).
#' `"frechet"` and `"dtw"` take each subject's own times in order; or put
#' the data on common times (rounding or interpolating) first.
#'
#' @section Parallel computing and progress:
#' Choose where the pairs are computed with [future::plan()]: sequentially by
#' default; on this machine's cores with `plan(multisession, workers = 4)`;
#' on other machines with `plan(cluster, workers = c("node1", "node2"))`; on
#' a scheduler through future.batchtools, say
#' `plan(future.batchtools::batchtools_slurm, template = "slurm.tmpl")`. The
#' results are the sequential ones bit for bit, and a call on a given plan
#' and number of workers is always cut into the same chunks.
#'
#' Every worker must find this package. Workers of `plan(multisession)` take
#' this session's [.libPaths()]. Cluster and scheduler workers start R
#' afresh: install the package in their site library, or put its library on
#' `R_LIBS` before the plan starts them (`Sys.setenv(R_LIBS = ...)`, which
#' workers on this machine and Slurm jobs inherit; for other machines
#' `plan(cluster, workers = ..., rscript_libs = ...)`). A worker that cannot
#' load the package stops the call with an error that says so.
#'
#' The pairs are cut into chunks of equal expected work, two or more for each
#' worker (a multiple of the workers), each worth at least ten times what
#' starting its future and sending its trajectories cost, and on local workers
#' about a second of work at most. Starting a chunk's future costs about 50 ms
#' of its worker's time on multisession and cluster workers (10 ms with the
#' socket option below), 40 ms with `plan(multicore)`, 0.5 s with
#' future.callr and 5 s for a scheduler job. A call too short for two such
#' chunks runs in this session, where it is faster: on a scheduler, anything
#' under about 100 s of work; with a pointwise method, few long trajectories
#' (sending them costs more than comparing them). `future.scheduling` or
#' `future.chunk.size` replaces this rule.
#'
#' An interrupt (Ctrl-C) stops a parallel call at once, and leaves its
#' workers free for the next call. In a terminal, Ctrl-C reaches the workers
#' of multisession, cluster (on this machine) and multicore plans too: each
#' drops its chunk and says so. Where only the session is interrupted (as
#' RStudio does), the running chunks end first, about a second of work each.
#' A worker that has not answered by the end of its chunk's expected time
#' (with a margin), or by a second Ctrl-C, is taken to have lost its chunk:
#' the plan is set again, which restarts its workers, with a message that
#' says so. Workers of a cluster object made by the user cannot be restarted
#' from here: the message says how to mend it.
#'
#' Set `options(socketOptions = "no-delay")` before `plan(multisession)` or
#' `plan(cluster)`: R's sockets otherwise hold part of each message to a
#' worker until the worker acknowledges the first part, about 40 ms later.
#' Progress is reported through progressr when it is installed: wrap the
#' call in `progressr::with_progress()` (or set
#' `progressr::handlers(global = TRUE)`) and choose the handler with
#' `progressr::handlers()`.
#'
#' @section Cost and limits:
#' Every pair is one call of the native module (about a microsecond from R);
#' only pairs i < j are computed, with trajectory i first. `"frechet"` and
#' `"dtw"` take time in proportion to the product of the two lengths, which
#' may not exceed 2147483647 cells: a call is refused only when a pair it
#' computes is over, and the error names that pair. With
#' `cost = "timeValue"` the point cost `sqrt((i - j)^2 + d^2)` overflows to
#' `Inf` when a difference d of values exceeds about 1.3e154.
#'
#' The call holds the result (8 bytes a distance), a hundredth of it being
#' computed, and the trajectories as split from the input; under a parallel
#' plan also the workers' values as they arrive. A call that needs more than
#' the memory available at that peak is refused before the input is split.
#'
#' @return Without `y`, an object of class `"dist"` (see [stats::dist()])
#'   labelled with the subjects' names (row names, list names or the levels
#'   of the subject), ready for [stats::hclust()], [stats::cutree()] and
#'   [as.matrix()]. With `y`, a numeric matrix with one row for each
#'   trajectory of `x` and one column for each of `y`.
#' @seealso [coupling()] for one optimal coupling of two trajectories,
#'   [stats::dist()].
#' @examples
#' # Chick weights over 21 days, long data with dropouts
#' d <- qdist(weight ~ Time | Chick, data = ChickWeight, method = "dtw")
#' hc <- hclust(d, method = "average")
#' table(cutree(hc, k = 3), tapply(ChickWeight$Diet, ChickWeight$Chick, `[`, 1))
#'
#' # The same chicks in wide form: pointwise distances, NA for missing days
#' wide <- tapply(ChickWeight$weight, ChickWeight[c("Chick", "Time")], identity)
#' qdist(wide[1:5, ], method = "manhattan")
#'
#' # Discrete Frechet distance with the time-and-value cost, dropouts removed
#' qdist(wide[1:5, ], method = "frechet", cost = "timeValue", na.rm = TRUE)
#'
#' # Distances from three trees to all five
#' trees <- split(Orange$circumference, Orange$Tree)
#' qdist(trees[1:3], trees, method = "frechet")
#' @export
qdist <- function(x, y = NULL, method = "euclidean", p = 2, cost = "values",
                  na.rm = FALSE, data = NULL, diag = FALSE, upper = FALSE,
                  future.scheduling = NULL, future.chunk.size = NULL) {
  check_flag(diag, "diag")
  check_flag(upper, "upper")
  chunks <- chunking(future.scheduling, future.chunk.size)
  values <- distances(x, y, method, p, cost, na.rm, data, chunks)
  # The attributes are set on the values in place: structure() or matrix()
  # would copy them.
  sets <- attributes(values)
  if (is.null(y)) {
    attributes(values) <- list(Size = sets$sizes[1L], Labels = sets$labels[[1L]], Diag = diag,
                               Upper = upper, method = sets$method, call = match.call(),
                               class = "dist")
  } else {
    attributes(values) <- list(dim = sets$sizes, dimnames = sets$labels)
  }
  values
}

# The way in for every set of distances, qdist()'s and proxy's: the
# arguments checked, the inputs read and split, the pairs computed, the
# warning given. The values come with attributes for the caller to replace:
# the method's full name, the `sizes` of the two sets and their `labels`. (A
# list holding the values would have them copied on the way out.) With
# `pairwise`, trajectory i of x is paired with trajectory i of y alone.
distances <- function(x, y, method, p = 2, cost = "values", na.rm = FALSE, data = NULL,
                      chunks = list(), pairwise = FALSE) {
  method <- match_method(method)
  cost <- match_cost(cost)
  check_flag(na.rm, "na.rm")
  job <- method_job(method, p, cost)
  aligned <- job$kind == "pointwise"

  # Inputs are counted before they are split, so that a call too large for
  # memory is refused before it takes any.
  ix <- read_input(x, data, aligned, "x")
  iy <- if (!is.null(y)) read_input(y, data, aligned, "y")
  # Long data in x and y: time point k must be the same time in both.
  if (aligned && identical(ix$form, "long") && identical(iy$form, "long"))
    ix$grid <- iy$grid <- sort(unique(c(ix$time, iy$time)))
  n <- ix$n
  if (pairwise && iy$n != n)
    stop(gettextf("pairwise distances need as many trajectories in 'x' as in 'y', not %.0f and %.0f",
                  n, iy$n), call. = FALSE, domain = NA)
  size <- if (is.null(iy)) n * (n - 1) / 2 else if (pairwise) n else n * iy$n
  check_memory(size, if (is.null(iy)) sprintf("%.0f subjects", n)
                     else if (pairwise) sprintf("%.0f pairs of subjects", n)
                     else sprintf("%.0f x %.0f subjects", n, iy$n),
               series_bytes(ix) + if (is.null(iy)) 0 else series_bytes(iy))
  sx <- split_input(ix)
  sy <- if (!is.null(iy)) split_input(iy)
  rm(ix, iy)
  if (aligned && !is.null(sy) && length(sx$series) && length(sy$series) &&
      length(sx$series[[1L]]) != length(sy$series[[1L]]))
    stop(gettextf("the pointwise methods need trajectories of equal lengths: %d in 'x', %d in 'y'",
                  length(sx$series[[1L]]), length(sy$series[[1L]])), call. = FALSE, domain = NA)
  if (!aligned && na.rm) {
    sx$series <- lapply(sx$series, drop_missing)
    if (!is.null(sy)) sy$series <- lapply(sy$series, drop_missing)
  }
  check_limits(job$kind, sx, sy, pairwise)

  job$x <- sx$series
  job$y <- sy$series
  if (pairwise) job$pairwise <- TRUE
  values <- compute_pairs(job, size, chunks)
  job <- NULL
  warn_unusable(values, method, na.rm, c(sx$series, sy$series))
  attributes(values) <- list(method = method, sizes = c(length(sx$series), length(sy$series)),
                             labels = list(sx$labels, sy$labels))
  values
}

drop_missing <- function(v) v[!is.na(v)]

# Refuses, before anything is split or computed, a call that cannot fit in
# memory at its peak: the result, the piece of it being computed (a 100th),
# the trajectories split from the input (`extra` bytes), and under a
# parallel plan the workers' values as they come back before they are
# copied into the result.
check_memory <- function(size, what, extra = 0) {
  result <- 8 * size
  peak <- result * (1.01 + (parallel_workers() > 1L)) + extra
  free <- available_memory()
  if (size > 2^52 || (!is.na(free) && peak > free))
    stop(gettextf("the distances of %s are %.0f doubles (%s); the call needs %s at its peak, more than the %s of memory available",
                  what, size, format_bytes(result), format_bytes(peak), format_bytes(free)),
         call. = FALSE, domain = NA)
}

# Memory the system can give without swapping (Linux); NA where unknown.
available_memory <- function() {
  info <- tryCatch(readLines("/proc/meminfo", warn = FALSE), error = function(e) character())
  line <- grep("^MemAvailable:", info, value = TRUE)
  if (length(line) != 1L) return(NA_real_)
  1024 * as.numeric(sub("^MemAvailable:\\s*([0-9]+).*$", "\\1", line))
}

format_bytes <- function(b) {
  if (is.na(b)) return("unknown amount")
  units <- c("bytes", "kB", "MB", "GB", "TB", "PB", "EB")
  k <- max(0, min(length(units) - 1, floor(log(max(b, 1), 1000))))
  sprintf("%.3g %s", b / 1000^k, units[k + 1])
}

# Whether every value is finite, without a copy of a long vector.
all_finite <- function(d) !length(d) || (!anyNA(d) && is.finite(min(d)) && is.finite(max(d)))

# Counts of the NA, NaN and infinite values, NULL when all are finite. min()
# and max() look at the values without a copy; counting goes by blocks, so
# that no vector as long as the result is made.
count_unusable <- function(values) {
  if (all_finite(values)) return(NULL)
  counts <- c("NA" = 0, "NaN" = 0, infinite = 0)
  block <- 2^20
  for (start in seq(1, length(values), by = block)) {
    v <- values[start:min(length(values), start + block - 1)]
    nan <- sum(is.nan(v))
    counts <- counts + c(sum(is.na(v)) - nan, nan, sum(is.infinite(v)))
  }
  counts
}

# One warning for the distances hclust() refuses, counted by kind, with the
# hints that hold for this call: na.rm drops NA and NaN values from the
# trajectories of the coupling methods, never infinities.
warn_unusable <- function(values, method, na.rm, series, single = FALSE) {
  counts <- count_unusable(values)
  if (is.null(counts)) return(invisible())
  kinds <- counts[counts > 0]
  what <- if (length(kinds) == 1L) names(kinds) else
    sprintf("not finite (%s)", paste(kinds, names(kinds), collapse = ", "))
  coupling <- method %in% methods_coupling
  missing_in <- any(vapply(series, anyNA, NA))
  infinite_in <- any(vapply(series, function(v) any(is.infinite(v)), NA))
  hints <- c(
    if (coupling && !na.rm && missing_in && counts[["NA"]] + counts[["NaN"]] > 0)
      "na.rm = TRUE drops the missing values (NA, NaN) of each trajectory first",
    if (!coupling && counts[["NA"]] > 0)
      paste(if (method == "binary") {
              "a pair with no time point that both can use, or none with a nonzero value, is NA"
            } else {
              "a pair with no time point that both can use is NA"
            }, "(see Missing values, zeros and infinities in ?qdist)"),
    if (any(lengths(series) == 0L)) "a trajectory has no value left",
    if (infinite_in && (counts[["infinite"]] > 0 || counts[["NaN"]] > 0))
      if (coupling) {
        "the trajectories hold infinite values, which give infinite distances, or NaN where two meet (na.rm does not drop them)"
      } else {
        "the trajectories hold infinite values, which \"maximum\" counts"
      },
    if (!infinite_in && counts[["infinite"]] > 0)
      "no trajectory holds an infinite value: the arithmetic overflowed (see Cost and limits in ?qdist)")
  hints <- if (length(hints)) paste0("; ", hints, collapse = "") else ""
  if (single) {
    warning(gettextf("the distance is %s%s", what, hints), call. = FALSE, domain = NA)
  } else {
    warning(gettextf("%.0f of %.0f distances are %s (hclust() refuses them)%s", sum(counts),
                     length(values), what, hints), call. = FALSE, domain = NA)
  }
}
