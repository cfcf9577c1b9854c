# Every input form -- matrix, data frame, list of vectors, long data given as
# value ~ time | subject -- becomes one set of trajectories: a list of double
# vectors (`series`), the subjects' names (`labels`, NULL when there are
# none) and each series' time axis (`times`), used for plotting.
#
# It takes two steps, so that a call too large for memory is refused before
# any subject's series is made: read_input() checks the input and counts its
# subjects and points without splitting it, split_input() makes the series.

trajectories <- function(x, data = NULL, aligned, arg = "x") {
  split_input(read_input(x, data, aligned, arg))
}

read_input <- function(x, data, aligned, arg) {
  input <- if (inherits(x, "formula")) {
    read_formula(x, data, aligned, arg)
  } else if (is.data.frame(x)) {
    read_matrix(data_frame_numbers(x, arg), arg)
  } else if (is.matrix(x)) {
    read_matrix(x, arg)
  } else if (is.list(x) && !is.object(x)) {
    list(form = "list", x = x, n = length(x), lengths = lengths(x))
  } else {
    stop(gettextf("'%s' must be a numeric matrix, a data frame, a list of numeric vectors or a formula value ~ time | subject, not %s",
                  arg, kind_of(x)), call. = FALSE, domain = NA)
  }
  input$arg <- arg
  input$aligned <- aligned
  input
}

split_input <- function(input) {
  set <- switch(input$form,
                matrix = from_matrix(input$x),
                list = from_list(input$x, input$arg),
                long = from_long(input))
  check_lengths(set, input$aligned, input$arg)
  set
}

# Bytes the series of an input take once split: a vector's header and its
# doubles. Long data on common times first fills a matrix.
series_bytes <- function(input) {
  header <- 56
  switch(input$form,
         matrix = input$n * (header + 8 * ncol(input$x)),
         list = input$n * header + 8 * sum(as.double(input$lengths)),
         long = if (input$aligned) {
           grid <- if (is.null(input$grid)) unique(input$time) else input$grid
           2 * input$n * (header + 8 * length(grid))
         } else {
           2 * (input$n * header + 8 * length(input$value))
         })
}

check_flag <- function(value, arg) {
  if (!is.logical(value) || length(value) != 1L || is.na(value))
    stop(gettextf("'%s' must be TRUE or FALSE", arg), call. = FALSE, domain = NA)
}

# The numbers of an atomic vector or matrix as doubles, dim and dimnames
# kept; NULL when it holds no numbers or its class says that its storage
# means something else (Date, POSIXct, difftime, factor, ...). Classes that
# only label numbers (ts, mts, AsIs, table) are dropped; integer64 is converted by
# bit64's own as.double() method, which gives its integers (rounded to the
# nearest double beyond 2^53), never its bits.
as_numbers <- function(v) {
  if (is.object(v)) {
    if (inherits(v, "integer64")) {
      if (!requireNamespace("bit64", quietly = TRUE)) return(NULL)
      shape <- attributes(v)[c("dim", "dimnames")]
      v <- as.double(v)
      attributes(v) <- shape[!vapply(shape, is.null, NA)]
      return(v)
    }
    if (!all(class(v) %in% c("ts", "mts", "matrix", "array", "AsIs", "table", "xtabs"))) return(NULL)
    v <- unclass(v)
    attr(v, "tsp") <- NULL
  }
  if (!is.atomic(v) || !(is.numeric(v) || is.logical(v))) return(NULL)
  storage.mode(v) <- "double"
  v
}

# What a refused value is, for an error message. Where one vector is
# wanted, a matrix or an array is named as such.
kind_of <- function(v, vector = FALSE) {
  if (is.object(v)) return(sprintf("of class \"%s\"", class(v)[1L]))
  if (vector && !is.null(dim(v))) return(if (length(dim(v)) == 2L) "a matrix" else "an array")
  typeof(v)
}

read_matrix <- function(x, arg) {
  m <- as_numbers(x)
  if (is.null(m))
    stop(gettextf("'%s' must be numeric, not %s", arg, kind_of(x)), call. = FALSE, domain = NA)
  list(form = "matrix", x = m, n = nrow(m))
}

data_frame_numbers <- function(x, arg) {
  cols <- lapply(x, as_numbers)
  bad <- vapply(cols, is.null, NA)
  if (any(bad)) {
    k <- which(bad)[1L]
    stop(gettextf("'%s' must be numeric: column '%s' is %s", arg, names(x)[k], kind_of(x[[k]])),
         call. = FALSE, domain = NA)
  }
  m <- matrix(as.double(unlist(cols, use.names = FALSE)), nrow(x), length(cols),
              dimnames = list(if (.row_names_info(x) > 0L) row.names(x), names(x)))
  m
}

from_matrix <- function(x) {
  series <- lapply(seq_len(nrow(x)), function(i) x[i, ])
  times <- column_times(colnames(x), ncol(x))
  list(series = unname(series), labels = rownames(x), times = rep(list(times), nrow(x)))
}

# Column names that are all numbers ("0", "2", ... as tapply() makes them)
# give the time axis; otherwise 1, 2, ...
column_times <- function(names, n) {
  t <- suppressWarnings(as.numeric(names))
  if (length(t) == n && !anyNA(t)) t else seq_len(n)
}

# A list of vectors; a ts keeps its time() as its time axis. Plain double
# vectors, the usual case, are taken as they are.
from_list <- function(x, arg) {
  series <- unname(x)
  plain <- vapply(series, function(v) is.double(v) && is.null(attributes(v)), NA)
  times <- vector("list", length(x))
  times[plain] <- lapply(series[plain], seq_along)
  for (k in which(!plain)) {
    v <- series[[k]]
    s <- if (is.null(dim(v)) || length(dim(v)) == 1L || min(dim(v)) == 1L) as_numbers(v)
    if (is.null(s))
      stop(gettextf("'%s' must hold numeric vectors: element %s is %s", arg, element_name(x, k),
                    kind_of(v, vector = TRUE)), call. = FALSE, domain = NA)
    series[k] <- list(as.vector(s))
    times[[k]] <- if (stats::is.ts(v)) as.double(stats::time(v)) else seq_along(s)
  }
  list(series = series, labels = names(x), times = times)
}

element_name <- function(x, k) {
  if (!is.null(names(x)) && nzchar(names(x)[k])) sprintf("'%s'", names(x)[k]) else k
}

# value ~ time | subject in `data`, checked and its subjects counted.
read_formula <- function(f, data, aligned, arg) {
  rhs <- if (length(f) == 3L) f[[3L]] else NULL
  if (!is.call(rhs) || !identical(rhs[[1L]], as.name("|")))
    stop(gettextf("'%s' must be a formula value ~ time | subject", arg), call. = FALSE,
         domain = NA)
  if (!is.null(data) && !is.list(data) && !is.environment(data))
    stop(gettextf("'data' must be a data frame, not %s", kind_of(data, vector = TRUE)),
         call. = FALSE, domain = NA)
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
  values <- if (is.null(dim(value))) as_numbers(value)
  if (is.null(values))
    stop(gettextf("the value '%s' must be a numeric vector, not %s", deparse(f[[2L]]),
                  kind_of(value, vector = TRUE)), call. = FALSE, domain = NA)
  times <- if (is.null(dim(time))) as_times(time)
  if (is.null(times) || anyNA(times))
    stop(gettextf("the time '%s' must be a numeric vector without NA, not %s", deparse(rhs[[2L]]),
                  if (is.null(times)) kind_of(time, vector = TRUE) else "with NA"),
         call. = FALSE, domain = NA)
  if (!is.atomic(subject) || !is.null(dim(subject)))
    stop(gettextf("the subject '%s' must be a vector of labels, not %s", deparse(rhs[[3L]]),
                  kind_of(subject, vector = TRUE)), call. = FALSE, domain = NA)
  if (length(values) != length(times) || length(values) != length(subject))
    stop("value, time and subject must have the same length", call. = FALSE)
  if (anyNA(subject))
    stop(gettextf("the subject '%s' has NA", deparse(rhs[[3L]])), call. = FALSE, domain = NA)
  # Counted without making the factor, which for many subjects takes longer
  # than refusing them.
  list(form = "long", value = values, time = times, subject = subject,
       n = length(unique(subject)))
}

# Times only order a subject's points and place them on the plot: a Date,
# POSIXct or difftime gives its numbers (days, seconds, its units).
as_times <- function(v) {
  if (inherits(v, c("Date", "POSIXct", "difftime"))) return(as.double(unclass(v)))
  as_numbers(v)
}

# One series a subject, in time order. For the pointwise methods every
# subject gets the union of all times, NA where it has no measurement
# (dropouts), so element k is the same time for everyone.
from_long <- function(input) {
  value <- input$value
  time <- input$time
  subject <- droplevels(as.factor(input$subject))
  check_one_value_a_time(subject, time)
  if (input$aligned) {
    grid <- if (is.null(input$grid)) sort(unique(time)) else input$grid
    m <- matrix(NA_real_, nlevels(subject), length(grid),
                dimnames = list(levels(subject), grid))
    m[cbind(as.integer(subject), match(time, grid))] <- value
    observed <- !is.na(value)
    warn_irregular(subject[observed], time[observed])
    set <- from_matrix(m)
    set$times <- rep(list(grid), nrow(m))
    return(set)
  }
  by <- split(seq_along(value), subject)
  ord <- lapply(by, function(k) k[order(time[k])])
  list(series = unname(lapply(ord, function(k) value[k])), labels = levels(subject),
       times = unname(lapply(ord, function(k) time[k])))
}

# A subject with two values at one time, named; the usual cause is an id
# that is only unique within a group (patient 1 of each centre).
check_one_value_a_time <- function(subject, time) {
  k <- anyDuplicated(data.frame(subject, time))
  if (!k) return(invisible())
  same <- subject == subject[k] & time == time[k]
  twice <- duplicated(data.frame(subject, time))
  others <- length(unique(subject[twice])) - 1L
  stop(gettextf("subject '%s' has %d values at time %s%s: each subject needs one value a time. If subject ids repeat across groups (centres, say), make them unique first, for example with interaction(centre, id)",
                subject[k], sum(same), format(time[k]),
                if (!others) "" else
                  sprintf(ngettext(others, " (and %d other subject has a repeated time)",
                                   " (and %d other subjects have repeated times)"), others)),
       call. = FALSE, domain = NA)
}

# The pointwise methods compare two subjects at the times both have. When
# the subjects are measured at times of their own, a pair shares few of them
# and its distance rests on those few: warn when, over all pairs, a pair
# shares on average fewer than half of the times a subject has on average.
# (Time t measured for c subjects is shared by c(c - 1)/2 pairs.)
warn_irregular <- function(subject, time) {
  n <- nlevels(subject)
  if (n < 2L || !length(time)) return(invisible())
  times <- unique(time)
  per_time <- tabulate(match(time, times))
  shared <- sum(as.double(per_time) * (per_time - 1) / 2) / (n * (n - 1) / 2)
  per_subject <- length(time) / n
  if (shared >= per_subject / 2) return(invisible())
  warning(gettextf("the %d subjects are measured at %d distinct times, %.1f each on average, and a pair of subjects shares %.1f of them on average: the pointwise methods compare two subjects at their shared times only. Use \"frechet\" or \"dtw\", which take each subject's own times, or put the data on common times",
                   n, length(times), per_subject, shared), call. = FALSE, domain = NA)
}

check_lengths <- function(set, aligned, arg) {
  n <- lengths(set$series)
  if (any(n == 0L)) {
    k <- which(n == 0L)[1]
    stop(gettextf("'%s': trajectory %s has length 0", arg, label_of(set, k)), call. = FALSE,
         domain = NA)
  }
  if (aligned && length(unique(n)) > 1L)
    stop(gettextf("'%s': the pointwise methods need trajectories of equal lengths, not %s",
                  arg, paste(sort(unique(n)), collapse = ", ")), call. = FALSE, domain = NA)
}

label_of <- function(set, k) {
  if (is.null(set$labels)) k else sprintf("'%s'", set$labels[k])
}
