methods_pointwise <- c("euclidean", "manhattan", "maximum", "canberra", "binary", "minkowski")
methods_coupling <- c("frechet", "dtw")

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
#'   doubles.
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
#'   trajectory before the coupling (see Missing values). Ignored by the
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
#' @section Missing values:
#' The pointwise methods leave out the time points they cannot use and scale
#' the result up to the full length: Euclidean, Manhattan and Minkowski leave
#' out every pair with a value that is not finite (`NA`, `NaN`, `Inf`),
#' Canberra and maximum only pairs with a `NaN`; binary leaves out pairs that
#' are not finite or both zero and does not scale, nor does maximum. A pair
#' with nothing left to compare is `NA`.
#'
#' `"frechet"` and `"dtw"` do not skip anything: a missing value anywhere in
#' either trajectory makes the distance `NA`. With `na.rm = TRUE` each
#' trajectory's missing values are dropped first, which is what dropout data
#' needs (a subject observed at fewer times is compared on the times it has).
#' The coupling then runs over the observed points in their order: for
#' `cost = "timeValue"` the time of a point is its position among the
#' observed points, so a gap inside a series closes up (a dropout at the end
#' changes nothing before it). A trajectory with no value left gives `NA`.
#'
#' When the result holds `NA`, one warning says how many; [stats::hclust()]
#' refuses such a matrix.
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
#' worker, each worth at least ten times what starting its future and sending
#' its trajectories cost, and on local workers about a second of work at
#' most. Starting a future costs about 10 ms on multisession and cluster
#' workers, 50 ms with `plan(multicore)`, 0.5 s with future.callr and 5 s for
#' a scheduler job. A call too short for two such chunks runs in this
#' session, where it is faster: on a scheduler, anything under about 100 s
#' of work; with a pointwise method, few long trajectories (sending
#' them costs more than comparing them). `future.scheduling` or
#' `future.chunk.size` replaces this rule. An interrupted call waits for its
#' running chunks, so that its workers are free when it returns.
#'
#' Set `options(socketOptions = "no-delay")` before `plan(multisession)` or
#' `plan(cluster)`: R's sockets otherwise delay each message to a worker by up
#' to 40 ms. Progress is reported through progressr when it is installed:
#' wrap the call in `progressr::with_progress()` (or set
#' `progressr::handlers(global = TRUE)`) and choose the handler with
#' `progressr::handlers()`.
#'
#' @section Cost and limits:
#' Every pair is one call of the native module (about a microsecond from R);
#' only pairs i < j are computed, with trajectory i first. `"frechet"` and
#' `"dtw"` take time in proportion to the product of the two lengths, which
#' may not exceed 2147483647 cells. A result larger than the memory
#' available is refused before anything is computed.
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
qdist <- function(x, y = NULL, method = "euclidean", p = 2, cost = c("values", "timeValue"),
                  na.rm = FALSE, data = NULL, diag = FALSE, upper = FALSE,
                  future.scheduling = NULL, future.chunk.size = NULL) {
  method <- match_method(method)
  cost <- match.arg(cost)
  check_flag(na.rm, "na.rm")
  check_flag(diag, "diag")
  check_flag(upper, "upper")
  chunks <- chunking(future.scheduling, future.chunk.size)
  aligned <- method %in% methods_pointwise
  job <- list(kind = if (aligned) "pointwise" else "coupling")
  if (method == "minkowski") {
    if (!is.numeric(p) || length(p) != 1L || is.na(p) || !is.finite(p) || p <= 0)
      stop("'p' must be a positive number", call. = FALSE)
    job$power <- as.double(p)
  } else if (aligned) {
    job$power <- pointwise_power[[method]]
  } else {
    job$max_mode <- as.integer(method == "frechet")
    job$values_only <- as.integer(cost == "values")
  }

  sx <- trajectories(x, data, aligned, "x")
  sy <- if (!is.null(y)) trajectories(y, data, aligned, "y")
  if (aligned && !is.null(sy) && length(sx$series) && length(sy$series) &&
      length(sx$series[[1L]]) != length(sy$series[[1L]]))
    stop(gettextf("the pointwise methods need trajectories of equal lengths: %d in 'x', %d in 'y'",
                  length(sx$series[[1L]]), length(sy$series[[1L]])), call. = FALSE, domain = NA)
  if (!aligned && na.rm) {
    sx$series <- lapply(sx$series, drop_missing)
    if (!is.null(sy)) sy$series <- lapply(sy$series, drop_missing)
  }

  n <- length(sx$series)
  size <- if (is.null(sy)) n * (n - 1) / 2 else n * length(sy$series)
  check_memory(size, if (is.null(sy)) sprintf("%.0f subjects", n)
                     else sprintf("%.0f x %.0f subjects", n, length(sy$series)))
  if (!aligned) check_grids(sx, if (is.null(sy)) sx else sy)

  job$x <- sx$series
  job$y <- sy$series
  values <- compute_pairs(job, size, chunks)
  warn_missing(values, method, na.rm)

  if (is.null(sy)) {
    structure(values, Size = n, Labels = sx$labels, Diag = diag, Upper = upper,
              method = method, call = match.call(), class = "dist")
  } else {
    matrix(values, n, length(sy$series), dimnames = list(sx$labels, sy$labels))
  }
}

match_method <- function(method) {
  all <- c(methods_pointwise, methods_coupling)
  if (!is.character(method) || length(method) != 1L || is.na(method))
    stop("'method' must be one name", call. = FALSE)
  k <- pmatch(tolower(method), all)
  if (is.na(k))
    stop(gettextf("unknown 'method' \"%s\": use one of %s", method,
                  paste0("\"", all, "\"", collapse = ", ")), call. = FALSE, domain = NA)
  all[k]
}

drop_missing <- function(v) v[!is.na(v)]

# The longest two trajectories make the largest grid.
check_grids <- function(sx, sy) {
  if (!length(sx$series) || !length(sy$series)) return(invisible())
  cells <- as.double(max(lengths(sx$series))) * max(lengths(sy$series))
  if (cells > max_cells)
    stop(gettextf("a grid of %.0f x %.0f time points has %.0f cells, over the module's limit of %d cells",
                  max(lengths(sx$series)), max(lengths(sy$series)), cells, max_cells),
         call. = FALSE, domain = NA)
}

# Refuse, before computing, a result that cannot fit in memory.
check_memory <- function(size, what) {
  bytes <- 8 * size
  free <- available_memory()
  if (size > 2^52 || (!is.na(free) && bytes > free))
    stop(gettextf("the distances of %s need %.0f doubles (%s), more than the %s of memory available",
                  what, size, format_bytes(bytes), format_bytes(free)), call. = FALSE, domain = NA)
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

warn_missing <- function(values, method, na.rm) {
  missing <- sum(is.na(values))
  if (missing == 0L) return(invisible())
  hint <- if (method %in% methods_coupling && !na.rm)
    "; na.rm = TRUE drops the missing values of each trajectory first" else ""
  warning(gettextf("%.0f of %.0f distances are NA (hclust() refuses them)%s", missing,
                   length(values), hint), call. = FALSE, domain = NA)
}
