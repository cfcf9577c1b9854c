# Every input form -- matrix, data frame, list of vectors, long data given as
# value ~ time | subject -- becomes one set of trajectories: a list of double
# vectors (`series`), the subjects' names (`labels`, NULL when there are
# none) and each series' time axis (`times`), used for plotting.

trajectories <- function(x, data = NULL, aligned, arg = "x") {
  set <- if (inherits(x, "formula")) {
    from_formula(x, data, aligned, arg)
  } else if (is.data.frame(x)) {
    from_data_frame(x, arg)
  } else if (is.matrix(x)) {
    from_matrix(x, arg)
  } else if (is.list(x)) {
    from_list(x, arg)
  } else {
    stop(gettextf("'%s' must be a numeric matrix, a data frame, a list of numeric vectors or a formula value ~ time | subject",
                  arg), call. = FALSE, domain = NA)
  }
  check_lengths(set, aligned, arg)
  set
}

check_flag <- function(value, arg) {
  if (!is.logical(value) || length(value) != 1L || is.na(value))
    stop(gettextf("'%s' must be TRUE or FALSE", arg), call. = FALSE, domain = NA)
}

is_number_vector <- function(v) {
  (is.numeric(v) || is.logical(v)) && is.atomic(v) && !is.factor(v) && !is.object(v)
}

from_matrix <- function(x, arg) {
  if (!(is.numeric(x) || is.logical(x)))
    stop(gettextf("'%s' must be numeric, not %s", arg, typeof(x)), call. = FALSE, domain = NA)
  storage.mode(x) <- "double"
  series <- lapply(seq_len(nrow(x)), function(i) x[i, ])
  times <- column_times(colnames(x), ncol(x))
  list(series = unname(series), labels = rownames(x), times = rep(list(times), nrow(x)))
}

from_data_frame <- function(x, arg) {
  bad <- !vapply(x, is_number_vector, logical(1))
  if (any(bad))
    stop(gettextf("'%s' must be numeric: column '%s' is %s", arg, names(x)[bad][1],
                  class(x[[which(bad)[1]]])[1]), call. = FALSE, domain = NA)
  from_matrix(as.matrix(x), arg)
}

# Column names that are all numbers ("0", "2", ... as tapply() makes them)
# give the time axis; otherwise 1, 2, ...
column_times <- function(names, n) {
  t <- suppressWarnings(as.numeric(names))
  if (length(t) == n && !anyNA(t)) t else seq_len(n)
}

from_list <- function(x, arg) {
  ok <- vapply(x, is_number_vector, logical(1))
  if (!all(ok)) {
    k <- which(!ok)[1]
    stop(gettextf("'%s' must hold numeric vectors: element %s is %s", arg, element_name(x, k),
                  class(x[[k]])[1]), call. = FALSE, domain = NA)
  }
  series <- lapply(x, function(v) as.double(unname(v)))
  list(series = unname(series), labels = names(x), times = lapply(series, seq_along))
}

element_name <- function(x, k) {
  if (!is.null(names(x)) && nzchar(names(x)[k])) sprintf("'%s'", names(x)[k]) else k
}

# value ~ time | subject in `data`: one series a subject, in time order. For
# the pointwise methods every subject gets the union of all times, NA where it
# has no measurement (dropouts), so element k is the same time for everyone.
from_formula <- function(f, data, aligned, arg) {
  rhs <- if (length(f) == 3L) f[[3L]] else NULL
  if (!is.call(rhs) || !identical(rhs[[1L]], as.name("|")))
    stop(gettextf("'%s' must be a formula value ~ time | subject", arg), call. = FALSE,
         domain = NA)
  env <- environment(f)
  get <- function(e) {
    v <- eval(e, data, env)
    if (is.null(v)) stop(gettextf("'%s' not found in 'data'", deparse(e)), call. = FALSE,
                         domain = NA)
    v
  }
  value <- get(f[[2L]])
  time <- get(rhs[[2L]])
  subject <- get(rhs[[3L]])
  if (!is_number_vector(value))
    stop(gettextf("the value '%s' must be numeric", deparse(f[[2L]])), call. = FALSE, domain = NA)
  if (!is_number_vector(time) || anyNA(time))
    stop(gettextf("the time '%s' must be numeric without NA", deparse(rhs[[2L]])), call. = FALSE,
         domain = NA)
  if (length(value) != length(time) || length(value) != length(subject))
    stop("value, time and subject must have the same length", call. = FALSE)
  if (anyNA(subject))
    stop(gettextf("the subject '%s' has NA", deparse(rhs[[3L]])), call. = FALSE, domain = NA)
  subject <- droplevels(as.factor(subject))
  if (anyDuplicated(data.frame(subject, time)))
    stop("some subject has two values at the same time", call. = FALSE)
  value <- as.double(value)
  time <- as.double(time)
  if (aligned) {
    grid <- sort(unique(time))
    m <- matrix(NA_real_, nlevels(subject), length(grid),
                dimnames = list(levels(subject), grid))
    m[cbind(as.integer(subject), match(time, grid))] <- value
    set <- from_matrix(m, arg)
    set$times <- rep(list(grid), nrow(m))
    return(set)
  }
  by <- split(seq_along(value), subject)
  ord <- lapply(by, function(k) k[order(time[k])])
  list(series = unname(lapply(ord, function(k) value[k])), labels = levels(subject),
       times = unname(lapply(ord, function(k) time[k])))
}

check_lengths <- function(set, aligned, arg) {
  n <- lengths(set$series)
  if (any(n == 0L)) {
    k <- which(n == 0L)[1]
    stop(gettextf("'%s': trajectory %s has length 0", arg, label_of(set, k)), call. = FALSE,
         domain = NA)
  }
  if (any(n > max_cells))
    stop(gettextf("'%s': a trajectory of %.0f time points is over the module's limit of %d",
                  arg, max(n), max_cells), call. = FALSE, domain = NA)
  if (aligned && length(unique(n)) > 1L)
    stop(gettextf("'%s': the pointwise methods need trajectories of equal lengths, not %s",
                  arg, paste(sort(unique(n)), collapse = ", ")), call. = FALSE, domain = NA)
}

label_of <- function(set, k) {
  if (is.null(set$labels)) k else sprintf("'%s'", set$labels[k])
}
