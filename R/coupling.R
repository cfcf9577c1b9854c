#' One optimal coupling of two trajectories
#'
#' The discrete Fréchet distance or the dynamic time warping distance of two
#' trajectories together with one coupling of their time points that
#' realises it.
#'
#' @param x,y The two trajectories, numeric vectors of any lengths (or a
#'   matrix of one row or one column; a `"ts"` brings its [time()] as the
#'   time axis; other classes as in [qdist()]'s Input classes). Or `x` a
#'   formula `value ~ time | subject` with `data`, and `subjects` the two
#'   subjects to couple.
#' @param method `"dtw"` (the sum of the point costs along the coupling) or
#'   `"frechet"` (their maximum), in any case and abbreviated, as in
#'   [qdist()].
#' @param cost `"values"` or `"timeValue"`, as in [qdist()].
#' @param na.rm Drop the missing values of each trajectory first, as in
#'   [qdist()]; the indices of the result still refer to the positions in
#'   `x` and `y`. A distance that is `NA`, `NaN` or infinite warns, as in
#'   [qdist()].
#' @param times The time axes for plotting: a list of two numeric vectors as
#'   long as `x` and `y`. By default 1, 2, ..., or the times of the formula's
#'   data. They do not enter the distance: the point cost counts time in
#'   steps (see [qdist()]).
#' @param data,subjects For the formula form: the data frame and the two
#'   subjects (names or levels of the subject).
#'
#' @return An object of class `"quorvel_coupling"`: a list with `distance`,
#'   `index1` and `index2` (1-based positions in `x` and `y` of the coupled
#'   pairs, from the first pair of time points to the last), `method`,
#'   `cost`, `na.rm`, and the data for plotting (`x`, `y`, `times`, `labels`, and
#'   `vars`, the names of the time, value and subject variables). It has
#'   `print` and `plot` methods. Where a point cost is `NaN` the coupling
#'   still runs from the first to the last pair, and its distance can differ
#'   from [qdist()]'s, which is then `NaN`.
#' @seealso [qdist()], [plot.quorvel_coupling()].
#' @examples
#' cp <- coupling(weight ~ Time | Chick, data = ChickWeight, subjects = c("1", "20"))
#' cp
#' plot(cp)
#'
#' coupling(c(1, 0, 1), c(0, 1, 0), method = "dtw")$index1
#' @export
coupling <- function(x, y, method = "dtw", cost = "values", na.rm = FALSE, times = NULL,
                     data = NULL, subjects = NULL) {
  method <- match_method(method, "coupling")
  cost <- match_cost(cost)
  check_flag(na.rm, "na.rm")
  vars <- coupling_vars(x, times)
  if (inherits(x, "formula")) {
    if (!missing(y)) stop("give 'subjects' with the formula form, not 'y'", call. = FALSE)
    set <- trajectories(x, data, aligned = FALSE)
    if (length(subjects) != 2L)
      stop("'subjects' must name the two subjects to couple", call. = FALSE)
    k <- match(as.character(subjects), set$labels)
    if (anyNA(k))
      stop(gettextf("subject '%s' not in the data", as.character(subjects)[is.na(k)][1]),
           call. = FALSE, domain = NA)
    labels <- set$labels[k]
    if (is.null(times)) times <- set$times[k]
    series <- set$series[k]
  } else {
    if (missing(y)) stop("'y' is missing: give two trajectories, or a formula", call. = FALSE)
    sets <- list(one_trajectory(x, "x"), one_trajectory(y, "y"))
    labels <- c(deparse1(substitute(x)), deparse1(substitute(y)))
    series <- lapply(sets, `[[`, "series")
    # a ts brings its own time axis: time, not steps
    if (is.null(times) && (stats::is.ts(x) || stats::is.ts(y))) vars[["time"]] <- "time"
    if (is.null(times)) times <- lapply(sets, `[[`, "times")
  }
  times <- check_times(times, series)

  kept <- lapply(series, function(v) if (na.rm) which(!is.na(v)) else seq_along(v))
  P <- series[[1L]][kept[[1L]]]
  Q <- series[[2L]][kept[[2L]]]
  check_limits("path", list(series = list(P, Q), labels = labels))
  job <- method_job(method, cost = cost)
  path <- if (length(P) && length(Q)) {
    native_path(P, Q, job$max_mode, job$values_only)
  } else {
    list(distance = NA_real_, index1 = integer(), index2 = integer())
  }
  warn_unusable(path$distance, method, na.rm, list(P, Q), single = TRUE)
  structure(list(distance = path$distance, index1 = kept[[1L]][path$index1],
                 index2 = kept[[2L]][path$index2], method = method, cost = cost,
                 na.rm = na.rm, x = series[[1L]], y = series[[2L]], times = times,
                 labels = labels, vars = vars),
            class = "quorvel_coupling")
}

# A vector, a matrix of one row or one column, or a ts: its numbers and its
# time axis.
one_trajectory <- function(v, arg) {
  if (length(dim(v)) > 1L && (length(dim(v)) > 2L || min(dim(v)) != 1L))
    stop(gettextf("'%s' must be one trajectory: a vector, or a matrix of one row or one column, not %s",
                  arg, paste(dim(v), collapse = " x ")), call. = FALSE, domain = NA)
  s <- as_numbers(v)
  if (is.null(s))
    stop(gettextf("'%s' must be numeric, not %s", arg, kind_of(v)), call. = FALSE, domain = NA)
  if (!length(s)) stop(gettextf("'%s' has length 0", arg), call. = FALSE, domain = NA)
  list(series = as.vector(s),
       times = if (stats::is.ts(v)) as.double(stats::time(v)) else seq_along(s))
}

check_times <- function(times, series) {
  if (is.null(times)) return(lapply(series, seq_along))
  if (!is.list(times) || length(times) != 2L ||
      !all(vapply(times, is.numeric, logical(1))) ||
      !identical(lengths(times), lengths(series)))
    stop("'times' must be a list of two numeric vectors as long as the trajectories",
         call. = FALSE)
  lapply(times, as.double)
}

#' @export
print.quorvel_coupling <- function(x, ...) {
  na.rm <- isTRUE(x$na.rm)
  cat(sprintf("%s coupling of %s (%s) and %s (%s), cost \"%s\"\n", method_label(x$method),
              x$labels[1], points_of(x$x, na.rm), x$labels[2], points_of(x$y, na.rm), x$cost))
  n <- length(x$index1)
  cat(sprintf(ngettext(n, "distance %s over %d pair\n", "distance %s over %d pairs\n"),
              format(x$distance), n))
  shown <- seq_len(min(12L, n))
  pairs <- if (length(shown)) {
    paste0("(", x$index1[shown], ", ", x$index2[shown], ")", collapse = " ")
  } else {
    "none: no point left to couple"
  }
  cat("pairs: ", pairs, if (n > length(shown)) " ...", "\n", sep = "")
  invisible(x)
}

# "12 points", or with na.rm the points coupled and the missing ones dropped.
points_of <- function(v, na.rm) {
  n <- if (na.rm) sum(!is.na(v)) else length(v)
  dropped <- length(v) - n
  paste0(sprintf(ngettext(n, "%d point", "%d points"), n),
         if (dropped) sprintf(", %d missing dropped", dropped))
}

#' Draw a coupling
#'
#' Both trajectories on their time axis, with a segment between the points of
#' every coupled pair.
#'
#' The labels come from the data: for the formula form the axes are named
#' after its time and value variables and the legend after the subjects
#' ("chick 1" for subject `1` of `Chick`); for two vectors the legend shows
#' the expressions given, and the time axis counts steps unless `times` was
#' given. The title names the method, the point cost and the distance.
#'
#' @param x A coupling from [coupling()].
#' @param offset Added to the second trajectory's values, to pull the two
#'   apart when they overlap.
#' @param col Colours of the two trajectories.
#' @param segments Colour of the coupling segments.
#' @param xlab,ylab,main Axis labels and title; by default from the data.
#' @param legend The names of the two trajectories in the legend, drawn in
#'   the corner where it covers the least of the plot.
#' @param type How the trajectories are drawn, as in [graphics::plot()]:
#'   `"o"` (points joined by lines), `"b"`, `"l"`, `"p"`, or `"n"` for the
#'   axes and title alone, to draw on.
#' @param ... Further graphical parameters for [graphics::plot()].
#' @return `x`, invisibly.
#' @examples
#' cp <- coupling(weight ~ Time | Chick, data = ChickWeight, subjects = c("1", "20"))
#' plot(cp, ylab = "weight (g)")
#'
#' cp <- coupling(circumference ~ age | Tree, data = Orange, subjects = c("1", "2"),
#'                method = "frechet")
#' plot(cp, offset = 30, legend = c("tree 1", "tree 2, 30 mm up"))
#' @export
plot.quorvel_coupling <- function(x, offset = 0, col = c("#1b6ca8", "#d1495b"),
                                  segments = "grey55", xlab = NULL, ylab = NULL,
                                  main = NULL, legend = NULL, type = "o", ...) {
  if (!is.numeric(offset) || length(offset) != 1L || !is.finite(offset))
    stop(gettextf("'offset' must be one finite number, not %s", deparse1(offset)),
         call. = FALSE, domain = NA)
  type <- match_name(type, c("o", "b", "l", "p", "n"), "type")
  labels <- plot_labels(x)
  y2 <- x$y + offset
  graphics::plot(range(x$times, finite = TRUE), range(x$x, y2, finite = TRUE), type = "n",
                 xlab = if (is.null(xlab)) labels$xlab else xlab,
                 ylab = if (is.null(ylab)) labels$ylab else ylab,
                 main = if (is.null(main)) labels$main else main, ...)
  if (type == "n") return(invisible(x))
  graphics::segments(x$times[[1L]][x$index1], x$x[x$index1], x$times[[2L]][x$index2],
                     y2[x$index2], col = segments, lty = 2)
  pch <- if (type == "l") NA else c(19, 17)
  graphics::lines(x$times[[1L]], x$x, type = type, pch = pch[1], col = col[1])
  graphics::lines(x$times[[2L]], y2, type = type, pch = pch[2], col = col[2])
  key <- function(corner, plot = TRUE) {
    graphics::legend(corner, legend = if (is.null(legend)) labels$legend else legend, col = col,
                     pch = pch, lty = if (type == "p") 0 else 1, bty = "n", plot = plot)
  }
  box <- key("topleft", plot = FALSE)$rect
  usr <- graphics::par("usr")
  drawn <- coupling_trace(x, y2)
  key(legend_corner(graphics::grconvertX(drawn$x, "user", "npc"),
                    graphics::grconvertY(drawn$y, "user", "npc"),
                    box$w / diff(usr[1:2]), box$h / diff(usr[3:4])))
  invisible(x)
}

# Points along all that the plot draws: both trajectories and the coupling
# segments, each line cut into steps.
coupling_trace <- function(cp, y2) {
  t1 <- cp$times[[1L]]
  t2 <- cp$times[[2L]]
  n1 <- length(t1)
  n2 <- length(t2)
  from <- list(x = c(t1[-n1], t2[-n2], t1[cp$index1]), y = c(cp$x[-n1], y2[-n2], cp$x[cp$index1]))
  to <- list(x = c(t1[-1L], t2[-1L], t2[cp$index2]), y = c(cp$x[-1L], y2[-1L], y2[cp$index2]))
  # long series are dense enough in their points
  f <- rep(seq(0, 1, length.out = if (length(from$x) > 1e4) 2L else 9L), each = length(from$x))
  list(x = from$x + f * (to$x - from$x), y = from$y + f * (to$y - from$y))
}

# The corner where a legend box of w x h (fractions of the plot region)
# covers the fewest of the points (px, py), in the plot region's [0, 1]
# coordinates; on a tie, the first of top left, top right, bottom left,
# bottom right.
legend_corner <- function(px, py, w, h) {
  drawn <- is.finite(px) & is.finite(py)
  left <- px[drawn] <= w
  right <- px[drawn] >= 1 - w
  top <- py[drawn] >= 1 - h
  bottom <- py[drawn] <= h
  covered <- c(topleft = sum(left & top), topright = sum(right & top),
               bottomleft = sum(left & bottom), bottomright = sum(right & bottom))
  names(covered)[which.min(covered)]
}

# The names plot() labels a coupling with: the formula's variables, or for
# two vectors "value" and a time axis that counts steps unless `times` gives
# it. Read before the data are, so a malformed formula is left for
# trajectories() to refuse.
coupling_vars <- function(x, times) {
  vars <- c(time = if (is.null(times)) "time step" else "time", value = "value",
            subject = NA_character_)
  rhs <- if (inherits(x, "formula") && length(x) == 3L) x[[3L]] else NULL
  if (is.call(rhs) && identical(rhs[[1L]], as.name("|")) && length(rhs) == 3L) {
    vars[["value"]] <- deparse1(x[[2L]])
    if (is.null(times)) vars[["time"]] <- deparse1(rhs[[2L]])
    vars[["subject"]] <- deparse1(rhs[[3L]])
  }
  vars
}

plot_labels <- function(x) {
  vars <- x$vars
  if (is.null(vars)) vars <- coupling_vars(NULL, NULL)
  legend <- x$labels
  if (!is.na(vars[["subject"]])) legend <- subject_label(vars[["subject"]], legend)
  value <- vars[["value"]]
  on <- if (x$cost == "timeValue") paste("time and", value)
        else if (value == "value") "the values" else value
  list(xlab = vars[["time"]], ylab = vars[["value"]], legend = legend,
       main = sprintf("%s distance on %s: %s", method_label(x$method), on,
                      format(x$distance, digits = 4)))
}

# Subjects known by number are named with their variable, "chick 1" for
# Chick's level "1"; a capitalised word is put in lower case, other names
# (ID, patientId) are kept as written. Subjects with names of their own
# (words) keep them.
subject_label <- function(variable, subjects) {
  if (!all(grepl("^[0-9.]+$", subjects))) return(subjects)
  if (grepl("^[A-Z][a-z]*$", variable)) variable <- tolower(variable)
  paste(variable, subjects)
}
