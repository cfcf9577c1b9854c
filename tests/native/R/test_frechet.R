# distFrechet and pathFrechet through .C on the ChickWeight trajectories,
# whose dropouts have shorter series: every path is a monotone coupling from
# the last pair to (0, 0), its cost recomputed from its pairs is the
# distance, and both entry points agree where no cost is NaN.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "helpers.R"))

chicks <- lapply(split(ChickWeight, ChickWeight$Chick), function(d) as.double(d$weight[order(d$Time)]))
chicks <- chicks[order(as.integer(names(chicks)))]
check(length(unique(lengths(chicks))) > 3, "trajectories of several lengths")

point_cost <- function(P, Q, i, j, valuesOnly) {
  dv <- P[i + 1] - Q[j + 1]
  if (valuesOnly) abs(dv) else ((i - j) * (i - j) + dv * dv)^0.5
}

coupling_problems <- function(p, nP, nQ) {
  L <- p$pathLength
  if (L < max(nP, nQ) || L > nP + nQ - 1) return("length out of bounds")
  idx <- matrix(p$path[seq_len(2 * L)], ncol = 2, byrow = TRUE)
  if (!all(idx[1, ] == c(nP - 1, nQ - 1)) || !all(idx[L, ] == c(0, 0))) return("ends")
  if (L > 1) {
    steps <- idx[-L, , drop = FALSE] - idx[-1, , drop = FALSE]
    if (!all(steps %in% c(0, 1)) || any(rowSums(steps) == 0)) return("not monotone")
  }
  if (!all(is.na(p$path[-seq_len(2 * L)]))) return("slots after the path not NA")
  NULL
}

# The coupling's cost, from (0, 0) forward, in the order the fill builds it.
recomputed <- function(p, P, Q, maxMode, valuesOnly) {
  idx <- matrix(p$path[seq_len(2 * p$pathLength)], ncol = 2, byrow = TRUE)
  idx <- idx[nrow(idx):1, , drop = FALSE]
  acc <- point_cost(P, Q, idx[1, 1], idx[1, 2], valuesOnly)
  for (k in seq_len(nrow(idx))[-1]) {
    c <- point_cost(P, Q, idx[k, 1], idx[k, 2], valuesOnly)
    acc <- if (maxMode) max(acc, c) else acc + c
  }
  acc
}

bad <- character(0)
for (flags in list(c(1, 1), c(1, 0), c(0, 1), c(0, 0))) {
  for (a in seq_along(chicks)) for (b in seq_along(chicks)) {
    P <- chicks[[a]]; Q <- chicks[[b]]
    d <- q_distFrechet(P, Q, flags[1], flags[2])
    p <- q_pathRaw(P, Q, flags[1], flags[2])
    what <- sprintf("chicks %d, %d, flags %d%d", a, b, flags[1], flags[2])
    problem <- coupling_problems(p, length(P), length(Q))
    if (!is.null(problem)) bad <- c(bad, paste(what, problem))
    else if (!identical(d, p$result)) bad <- c(bad, paste(what, "distFrechet != pathFrechet"))
    else if (!identical(recomputed(p, P, Q, flags[1], flags[2]), d))
      bad <- c(bad, paste(what, "recomputed cost differs"))
  }
}
check(length(bad) == 0, paste(head(bad), collapse = "; "))

# Worked cases.
check(identical(q_distFrechet(c(0, 2, 4, 6), c(0, 6), 1, 1), 2), "Frechet 2")
check(identical(q_distFrechet(c(0, 2, 4, 6), c(0, 6), 0, 1), 4), "DTW 4")
p <- q_pathRaw(c(1, 0, 1), c(0, 1, 0), 0, 1)
check(identical(p$result, 2) && p$pathLength == 4L &&
        identical(p$path, c(2L, 2L, 1L, 2L, 0L, 1L, 0L, 0L, NA, NA, NA, NA)), "DTW path")

# Missing values: R's NA, printed as NA.
r <- q_distFrechet(c(1, NA, 3), c(1, 2), 1, 0)
check(is.na(r) && !is.nan(r), "NA in, NA out")
# Unservable calls: NA, a zero-length path.
out <- .C("pathFrechet", 1, 1, 0L, 1L, 1L, 1L, result = double(1), path = integer(2),
          pathLength = integer(1), NAOK = TRUE, PACKAGE = "quorvel")
check(is.na(out$result) && out$pathLength == 0L && all(is.na(out$path)), "empty P")
r <- .C("distFrechet", 1, 1, 46341L, 46341L, 1L, 1L, result = double(1), NAOK = TRUE,
        PACKAGE = "quorvel")$result
check(is.na(r), "past the cell limit")

finish("frechet")
