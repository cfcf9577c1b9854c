#' k-medoids clustering of trajectories, at any number of subjects
#'
#' Partitions the subjects into `k` clusters, each around one of them, its
#' medoid, so that the mean distance of the subjects to their medoid (the
#' objective) is small. Takes every input form and distance of [qdist()].
#' Where the whole `"dist"` fits in memory it is computed and PAM's swaps
#' run on it; beyond that no `n x n` matrix is made: PAM runs on samples and
#' every subject is compared with the medoids alone.
#'
#' @inheritParams qdist
#' @param k The number of clusters, a whole number from 1 to the number of
#'   distinct trajectories.
#' @param full `TRUE` to compute the whole `"dist"` and run PAM on it
#'   (refused, as [qdist()] refuses it, when it does not fit in memory),
#'   `FALSE` to sample; `NULL`, the default, is `TRUE` where it fits. The
#'   whole `"dist"` takes n(n - 1)/2 distances (20000 subjects: 2e8, minutes
#'   even on several workers); give `FALSE` to cluster many subjects
#'   quickly.
#' @param samples,sampsize For the sampled path: the number of samples and
#'   the subjects in each (by default `max(80 + 4 k, 1000)`, at most all).
#'
#' @section The algorithm:
#' **Whole "dist".** PAM (Kaufman and Rousseeuw, 1990): BUILD, then each
#' time the swap of a medoid with a non-medoid that lowers the total most,
#' until none does. The change that a candidate brings is computed for all
#' `k` medoids in one pass over its column (FastPAM1, Schubert and
#' Rousseeuw, 2021), so a pass over all candidates takes O(n^2), not
#' O(k n^2); the swaps made are PAM's, and so is the result, up to ties.
#'
#' **Sampled.** In four steps, all computing cross-distances between a few
#' subjects and many, in chunks on the user's plan. (1) As CLARA does,
#' `samples` random samples, each holding the best medoids found so far;
#' on each, PAM's BUILD (first sample) or the medoids carried over, then
#' FasterPAM's eager swaps (Schubert and Rousseeuw, 2021). Samples larger
#' than CLARA's 40 + 2k find the cluster structure far more reliably
#' (FasterCLARA's analysis recommends 80 + 4k or more). (2) CLARA judges each
#' sample's medoids on all n subjects, n k distances a sample; here they are
#' judged on one random set of 20000 subjects (all, if fewer), on which the
#' mean distance estimates the objective within a fraction of a percent, and
#' two sets of medoids are compared more tightly still, since both are judged
#' on the same subjects. (3) A medoid from a sample of s subjects is the best
#' of the about s/k sampled members of its cluster; the cluster's best
#' medoid is near it. The 50 judged subjects nearest each medoid become
#' candidates, and FasterPAM's eager swaps over these candidates, judged on
#' the 20000, refine the medoids; the 20 nearest each medoid that moved
#' join, for up to five rounds. This is CLARANS's search of neighbouring
#' solutions (Ng and Han, 2002) with the exact change of a swap computed on
#' a subset of the subjects, the estimate BanditPAM (Tiwari et al., 2020)
#' builds on. (4) Every subject
#' is assigned to its nearest medoid: n k distances, which dominate at large
#' n. Besides these n k, the distances do not grow with n: `samples` times
#' `sampsize`^2 / 2 for the samples, 20000 for each medoid judged and each
#' candidate of the refinement; for k = 10, 1.5e7 to 2e7 in all in `make
#' bench`, 205 distances a subject at 10^5 subjects and 30 at 10^6
#' (`x$distances` says how many a call computed). There, 10^5 trajectories
#' of 12 times took 15 s with DTW and k = 10 on four multisession workers,
#' 10^6 took 24 s, and the session's memory peaked at 0.55 GB and 1.07 GB.
#'
#' @section What it guarantees, and what it does not:
#' - On the whole `"dist"`, a local optimum of PAM: no swap of a medoid
#'   with a non-medoid lowers the objective. It is PAM's result (with ties
#'   broken towards the first subject), not a global optimum, which no
#'   known method finds in reasonable time.
#' - Sampled, the result is not PAM's. It is a local optimum among the
#'   candidates it tried, judged on the random set; a cluster of fewer
#'   subjects than about one in a thousand can be missed by every sample.
#'   Measured against `cluster::pam` and `cluster::clara` in `make bench`.
#' - The same medoids and clustering for the same [set.seed()] on every
#'   plan and number of workers, sequential included, and whatever the
#'   chunking: the random draws are all made in this session, before any
#'   distance is computed, and the distances are the same bits everywhere.
#'   The whole-`"dist"` path draws no random numbers.
#'
#' @section Missing values:
#' A distance that is `NA` or `NaN` (see Missing values in [qdist()]) or
#' infinite counts as larger than every finite distance, so such a pair is
#' never preferred. A subject whose distances are all `NA` (to every other
#' subject; on the sampled path, to every medoid) cannot be placed, and the
#' call stops naming it.
#'
#' @section Parallel computing and progress:
#' As for [qdist()]: every batch of distances runs on the user's
#' [future::plan()], reports progress through progressr and is interrupted
#' as [qdist()] is. The swaps run in this session.
#'
#' @return An object of class `"quorvel_medoids"`, a list with, in
#'   `cluster::pam`'s names: `id.med`, the indices of the medoids among the
#'   subjects; `medoids`, their names (row names, list names or levels of the
#'   subject; their indices where the subjects have none); `clustering`, the
#'   cluster (1 to k, the medoid's position in `id.med`) of each subject,
#'   named by subject; `objective`, the mean distance of the subjects to
#'   their medoid; `clusinfo`, a matrix with each cluster's `size`,
#'   `max_diss` and `av_diss`. Also `distances`, how many distances were
#'   computed; `full`, which path ran; `series`, the medoids' trajectories;
#'   and what `plot()` and `predict()` need. With `print`, `plot` and
#'   `predict` methods.
#' @references
#' Kaufman, L. and Rousseeuw, P. J. (1990). *Finding Groups in Data*. Wiley.
#' (PAM and CLARA.)
#'
#' Schubert, E. and Rousseeuw, P. J. (2021). Fast and eager k-medoids
#' clustering: O(k) runtime improvement of the PAM, CLARA, and CLARANS
#' algorithms. *Information Systems* 101, 101804.
#'
#' Ng, R. T. and Han, J. (2002). CLARANS: a method for clustering objects for
#' spatial data mining. *IEEE Transactions on Knowledge and Data Engineering*
#' 14(5), 1003-1016.
#'
#' Tiwari, M., Zhang, M. J., Mayclin, J., Thrun, S., Piech, C. and Shomorony,
#' I. (2020). BanditPAM: almost linear time k-medoids clustering via
#' multi-armed bandits. *NeurIPS 2020*.
#' @seealso [predict.quorvel_medoids()], [plot.quorvel_medoids()], [qdist()].
#' @examples
#' cl <- qmedoids(weight ~ Time | Chick, data = ChickWeight, k = 4, method = "dtw")
#' cl
#' plot(cl, ylab = "weight (g)")
#'
#' # Many subjects: sampled, the distances in chunks on the plan chosen
#' set.seed(1)
#' curves <- t(replicate(3000, 40 + cumsum(rgamma(12, shape = 2, scale = 6))))
#' big <- qmedoids(curves, k = 3, method = "dtw", full = FALSE, sampsize = 300)
#' big$distances / nrow(curves)   # distances computed a subject
#' @export
qmedoids <- function(x, k, method = "euclidean", p = 2, cost = "values", na.rm = FALSE,
                     data = NULL, full = NULL, samples = 5, sampsize = NULL,
                     future.scheduling = NULL, future.chunk.size = NULL) {
  method <- match_method(method)
  cost <- match_cost(cost)
  check_flag(na.rm, "na.rm")
  job <- method_job(method, p, cost)
  chunks <- chunking(future.scheduling, future.chunk.size)
  check_count(k, "k")
  check_count(samples, "samples")
  if (!is.null(sampsize)) check_count(sampsize, "sampsize")
  if (!is.null(full)) check_flag(full, "full")
  aligned <- job$kind == "pointwise"
  set <- trajectories(x, data, aligned, "x")
  n <- length(set$series)
  if (n == 0L) stop("'x' holds no subjects", call. = FALSE)
  if (!aligned && na.rm) set$series <- lapply(set$series, drop_missing)
  check_limits(job$kind, set)
  if (k > n)
    stop(gettextf("'k' is %.0f, more than the %.0f subjects", k, n), call. = FALSE, domain = NA)
  distinct <- n - sum(duplicated(set$series))
  if (k > distinct)
    stop(gettextf("'k' is %.0f, more than the %.0f distinct trajectories of the %.0f subjects",
                  k, distinct, n), call. = FALSE, domain = NA)
  if (is.null(set$labels)) set$labels <- as.character(seq_len(n))

  size <- n * (n - 1) / 2
  what <- sprintf("%.0f subjects", n)
  if (is.null(full)) full <- !inherits(tryCatch(check_memory(size, what), error = identity), "error")
  if (full) check_memory(size, what)
  fit <- if (full) medoids_full(job, set$series, k, chunks, set$labels)
         else medoids_sampled(job, set$series, k, samples, sampsize, chunks, set$labels)
  object <- medoids_object(fit, set, list(method = method, p = p, cost = cost, na.rm = na.rm),
                           full, match.call())
  object$vars <- coupling_vars(x, NULL)
  object
}

check_count <- function(value, arg) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) || !is.finite(value) ||
      value != round(value))
    stop(gettextf("'%s' must be a whole number, not %s", arg, format_value(value)),
         call. = FALSE, domain = NA)
  if (value < 1)
    stop(gettextf("'%s' must be 1 or more, not %s", arg, format_value(value)), call. = FALSE,
         domain = NA)
}

format_value <- function(value) {
  if (!is.atomic(value) || length(value) != 1L) return(sprintf("%s of length %d", kind_of(value),
                                                               length(value)))
  if (is.character(value)) sprintf("\"%s\"", value) else format(value)
}

# The whole "dist", then PAM's swaps from its BUILD.
medoids_full <- function(job, series, k, chunks, labels) {
  n <- length(series)
  job$x <- series
  d <- compute_pairs(job, n * (n - 1) / 2, chunks)
  job <- NULL
  if (n > 1L) stop_unmatched(dist_na_counts(d, n) == n - 1L, labels, "to every other subject")
  swapped <- pam_dist(d, n, k, eager = FALSE)
  column <- dist_column_reader(d, n)
  to_medoids <- vapply(swapped$medoids, column, numeric(n))
  dim(to_medoids) <- c(n, k)
  list(id.med = swapped$medoids, nearest = swapped$nearest,
       distance = to_medoids[cbind(seq_len(n), swapped$nearest)],
       distances = length(d), swaps = swapped$swaps)
}

# For each subject of a "dist" vector, how many of its distances are NA.
dist_na_counts <- function(d, n) {
  if (!anyNA(d)) return(integer(n))
  at <- which(is.na(d))
  starts <- c(0, cumsum(as.double(n - seq_len(n - 1L))))
  a <- findInterval(at - 1, starts)
  tabulate(c(a, a + (at - starts[a])), n)
}

stop_unmatched <- function(bad, labels, what) {
  if (!any(bad)) return(invisible())
  which_bad <- which(bad)
  shown <- paste0("'", labels[utils::head(which_bad, 5L)], "'", collapse = ", ")
  stop(gettextf("%s %s: %s distance %s is NA, so it cannot be clustered (see Missing values in ?qdist; na.rm = TRUE drops missing values for \"frechet\" and \"dtw\")",
                ngettext(length(which_bad), "subject", "subjects"),
                if (length(which_bad) > 5L) paste(shown, "and", length(which_bad) - 5L, "more")
                else shown,
                ngettext(length(which_bad), "its", "their"), what),
       call. = FALSE, domain = NA)
}

# Cross-distances from trajectories `a` (few: medoids) to `b` (many), as a
# length(a) x length(b) matrix: the pairs are chunked by subjects of `b`, so
# that each chunk carries only its own share of them.
cross_distances <- function(job, a, b, chunks) {
  job$x <- a
  job$y <- b
  values <- compute_pairs(job, as.double(length(a)) * length(b), chunks)
  dim(values) <- c(length(a), length(b))
  values
}

# Each column's smallest value and its row, the first on ties; NA counts as
# larger than any distance, and a column of NA gives row NA.
column_minima <- function(m) {
  best <- rep(Inf, ncol(m))
  row <- rep(NA_integer_, ncol(m))
  for (j in seq_len(nrow(m))) {
    v <- m[j, ]
    closer <- !is.na(v) & (v < best | (is.na(row) & v == best))
    best[closer] <- v[closer]
    row[closer] <- j
  }
  best[is.na(row)] <- NA
  list(row = row, value = best)
}

# Subjects on which the medoids of the samples are judged and refined: the
# mean distance over 20000 random subjects differs from the mean over all by
# a fraction of a percent, and differs between two sets of medoids far less.
judged_subjects <- 20000

# Samples of the subjects, PAM on each, the medoids judged on a fixed random
# set of subjects; then every subject assigned to the best medoids. All the
# random draws are made here first, before any distance.
medoids_sampled <- function(job, series, k, samples, sampsize, chunks, labels) {
  n <- length(series)
  if (is.null(sampsize)) sampsize <- max(80 + 4 * k, 1000)
  sampsize <- min(n, max(sampsize, k + 1))
  judged <- min(n, judged_subjects)
  draws <- lapply(seq_len(samples), function(i) sample.int(n, sampsize))
  judge <- if (judged < n) sort(sample.int(n, judged)) else seq_len(n)
  computed <- 0
  # Distances of each medoid tried to the judging set, kept for later samples.
  known <- list()
  score <- function(ids) {
    new <- setdiff(ids, as.integer(names(known)))
    if (length(new)) {
      d <- cross_distances(job, series[new], series[judge], chunks)
      computed <<- computed + length(d)
      for (i in seq_along(new)) known[[as.character(new[i])]] <<- d[i, ]
    }
    mean(column_minima(do.call(rbind, known[as.character(ids)]))$value)
  }
  best <- NULL
  best_score <- Inf
  swaps <- 0L
  for (draw in draws) {
    members <- if (is.null(best)) draw else c(best, setdiff(draw, best))[seq_len(sampsize)]
    job$x <- series[members]
    d <- compute_pairs(job, sampsize * (sampsize - 1) / 2, chunks)
    computed <- computed + length(d)
    swapped <- pam_dist(d, sampsize, k, start = if (!is.null(best)) seq_len(k))
    swaps <- swaps + swapped$swaps
    ids <- members[swapped$medoids]
    s <- score(ids)
    if (is.na(s)) s <- Inf
    if (is.null(best) || s < best_score) {
      best <- ids
      best_score <- s
    }
  }
  to_judged <- do.call(cbind, known[as.character(best)])
  known <- NULL
  refined <- refine_medoids(job, series, best, judge, to_judged, chunks)
  to_judged <- NULL
  best <- refined$medoids
  computed <- computed + refined$computed
  swaps <- swaps + refined$swaps
  job$x <- NULL
  d <- cross_distances(job, series[best], series, chunks)
  computed <- computed + length(d)
  nearest <- column_minima(d)
  stop_unmatched(is.na(nearest$row), labels, "to every medoid")
  list(id.med = best, nearest = nearest$row, distance = nearest$value, distances = computed,
       swaps = swaps)
}

# The result, in cluster::pam's names where they mean the same; a few members
# of each cluster, spread from the closest to the farthest, kept for plot().
medoids_object <- function(fit, set, distance, full, call, shown = 30L) {
  k <- length(fit$id.med)
  labels <- set$labels
  clustering <- stats::setNames(fit$nearest, labels)
  sizes <- tabulate(fit$nearest, k)
  clusinfo <- cbind(size = sizes,
                    max_diss = as.vector(tapply(fit$distance, factor(fit$nearest, seq_len(k)), max)),
                    av_diss = as.vector(tapply(fit$distance, factor(fit$nearest, seq_len(k)), mean)))
  members <- lapply(seq_len(k), function(j) {
    in_j <- which(fit$nearest == j)
    in_j <- in_j[order(fit$distance[in_j])]
    in_j[unique(round(seq(1, length(in_j), length.out = min(shown, length(in_j)))))]
  })
  structure(list(
    id.med = fit$id.med, medoids = labels[fit$id.med], clustering = clustering,
    objective = mean(fit$distance), clusinfo = clusinfo, distances = fit$distances,
    n = length(set$series), full = full, method = distance$method, cost = distance$cost,
    p = distance$p, na.rm = distance$na.rm, series = stats::setNames(set$series[fit$id.med], labels[fit$id.med]),
    times = set$times[fit$id.med],
    shown = lapply(members, function(i) list(series = set$series[i], times = set$times[i])),
    call = call),
    class = "quorvel_medoids")
}

# Swaps between the medoids and their nearest subjects of the judging set,
# judged on all of it: FasterPAM's eager swaps over that pool of candidates
# (PAM's best swap each time reached the same medoids, more slowly). A medoid
# found on a sample is near its cluster's best one; the pool grows with the
# neighbours of each new medoid (fewer after the first round) until the
# medoids stay. `to_judged` holds the medoids' distances to the judging set,
# one column each; the candidates' are added to it.
refine_medoids <- function(job, series, medoids, judge, to_judged, chunks,
                           neighbours = c(50L, 20L), rounds = 5L) {
  computed <- 0
  swaps <- 0L
  pool <- medoids
  moved <- medoids
  for (round in seq_len(rounds)) {
    near <- min(neighbours[min(round, 2L)], length(judge))
    near <- unlist(lapply(match(moved, pool), function(j) judge[order(to_judged[, j])[seq_len(near)]]))
    new <- setdiff(unique(near), pool)
    if (!length(new)) break
    d <- cross_distances(job, series[new], series[judge], chunks)
    computed <- computed + length(d)
    to_judged <- cbind(to_judged, t(d))
    d <- NULL
    pool <- c(pool, new)
    cap <- distance_cap(to_judged)
    clean <- all_finite(to_judged)
    columns <- if (clean) function(j) to_judged[, j, drop = FALSE] else function(j) {
      v <- to_judged[, j, drop = FALSE]
      v[!is.finite(v)] <- cap
      v
    }
    swapped <- pam_swap(columns, length(judge), match(medoids, pool), cap,
                        eager = TRUE, pool = length(pool))
    swaps <- swaps + swapped$swaps
    if (!swapped$swaps) break
    moved <- setdiff(pool[swapped$medoids], medoids)
    medoids <- pool[swapped$medoids]
  }
  list(medoids = medoids, computed = computed, swaps = swaps)
}

#' @export
print.quorvel_medoids <- function(x, ...) {
  how <- if (x$full) "PAM on the whole \"dist\"" else "PAM on samples, refined on a random set"
  cat(sprintf("k-medoids of %.0f subjects, k = %d, %s (%s)\n", x$n, length(x$id.med),
              medoids_method_name(x), how))
  cat(sprintf("objective (mean distance to the medoid): %s; %.0f distances, %.3g a subject\n",
              format(x$objective), x$distances, x$distances / x$n))
  info <- data.frame(medoid = x$medoids, x$clusinfo, check.names = FALSE)
  print(info, digits = 4)
  invisible(x)
}

medoids_method_name <- function(x) {
  label <- method_label(x$method)
  if (x$method %in% methods_coupling) sprintf("%s, cost \"%s\"", label, x$cost)
  else if (x$method == "minkowski") sprintf("%s, p = %g", label, x$p)
  else label
}

#' Draw the medoids of a clustering
#'
#' One panel a cluster: the medoid's trajectory drawn bold over a few of its
#' members' (up to 30, spread from the closest to the medoid to the
#' farthest), on the time axis of the data.
#'
#' @param x A clustering from [qmedoids()].
#' @param col Colours of the clusters, recycled.
#' @param members Colour of the members' curves (drawn with transparency).
#' @param xlab,ylab Axis labels; by default the time and value variables of
#'   the formula, or "time" and "value".
#' @param ... Further graphical parameters for [graphics::plot()].
#' @return `x`, invisibly.
#' @examples
#' cl <- qmedoids(weight ~ Time | Chick, data = ChickWeight, k = 4, method = "dtw")
#' plot(cl, ylab = "weight (g)")
#' @export
plot.quorvel_medoids <- function(x, col = c("#1b6ca8", "#d1495b", "#66a182", "#edae49"),
                                 members = "grey45", xlab = NULL, ylab = NULL, ...) {
  k <- length(x$id.med)
  formula <- !is.null(x$vars) && !is.na(x$vars[["subject"]])
  if (is.null(xlab)) xlab <- if (formula) x$vars[["time"]] else "time"
  if (is.null(ylab)) ylab <- if (formula) x$vars[["value"]] else "value"
  col <- rep_len(col, k)
  old <- graphics::par(mfrow = rev(grDevices::n2mfrow(k)), mar = c(4, 4, 2.5, 1))
  on.exit(graphics::par(old))
  faint <- grDevices::adjustcolor(members, alpha.f = 0.4)
  all_values <- unlist(c(x$series, lapply(x$shown, `[[`, "series")))
  all_times <- unlist(c(x$times, lapply(x$shown, `[[`, "times")))
  for (j in seq_len(k)) {
    graphics::plot(range(all_times, finite = TRUE), range(all_values, finite = TRUE), type = "n",
                   xlab = xlab, ylab = ylab, ...)
    # The title, centred on the plot, shrinks to fit its panel, which many
    # panels make narrow.
    main <- sprintf("medoid %s: %d subjects", x$medoids[j], x$clusinfo[j, "size"])
    cex <- graphics::par("cex.main")
    wide <- graphics::strwidth(main, units = "figure", cex = cex, font = graphics::par("font.main"))
    centre <- mean(graphics::par("plt")[1:2])
    room <- 2 * min(centre, 1 - centre)
    graphics::title(main = main, cex.main = cex * min(1, 0.97 * room / wide))
    shown <- x$shown[[j]]
    for (i in seq_along(shown$series))
      graphics::lines(shown$times[[i]], shown$series[[i]], col = faint)
    graphics::lines(x$times[[j]], x$series[[j]], col = col[j], lwd = 3)
  }
  invisible(x)
}

#' The nearest medoid of new subjects
#'
#' The cluster of each new subject: its nearest medoid, by the distance the
#' clustering used (its `method`, `p`, `cost` and `na.rm`), computed as
#' [qdist()] computes cross-distances (in chunks on the user's plan).
#'
#' @param object A clustering from [qmedoids()].
#' @param newdata The new subjects, in any input form of [qdist()]'s `x`;
#'   missing, the clustering of the subjects clustered.
#' @param data A data frame for the formula form of `newdata`.
#' @param ... Passed on to [qdist()]: `future.scheduling`,
#'   `future.chunk.size`.
#' @return The cluster (1 to k) of each new subject, named by subject; `NA`
#'   for a subject whose distances to all medoids are `NA`.
#' @examples
#' cl <- qmedoids(weight ~ Time | Chick, data = ChickWeight, k = 4, method = "dtw")
#' chicks <- split(ChickWeight$weight, ChickWeight$Chick)
#' predict(cl, chicks[c("1", "21", "35")])
#' @export
predict.quorvel_medoids <- function(object, newdata, data = NULL, ...) {
  if (missing(newdata)) return(object$clustering)
  d <- qdist(unname(object$series), newdata, method = object$method, p = object$p,
             cost = object$cost, na.rm = object$na.rm, data = data, ...)
  stats::setNames(column_minima(d)$row, colnames(d))
}
