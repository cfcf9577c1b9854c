# distance through .C against the rules written out in R, bit for bit, and
# against stats::dist on R's repeated-measures data, and each place where the
# two differ on purpose.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "helpers.R"))

methods <- list(euclidean = 2, manhattan = 1, maximum = Inf, canberra = -1,
                minkowski = 3, binary = -2)

# The rules one pair at a time in R's own arithmetic: each operation of the
# interpreter is rounded on its own, so no build of R fuses a product into a
# sum here, and R's ^ is the C library's pow the module calls.
literal_distance <- function(a, b, power) {
  n <- length(a)
  if (n < 1L) return(NA_real_)
  if (power == Inf) {
    largest <- NA_real_
    for (k in seq_len(n)) {
      d <- abs(a[k] - b[k])
      if (!is.na(d) && (is.na(largest) || d > largest)) largest <- d
    }
    return(largest)
  }
  if (power == -2) {
    total <- 0L; mismatch <- 0L
    for (k in seq_len(n)) {
      if (!is.finite(a[k]) || !is.finite(b[k]) || (a[k] == 0 && b[k] == 0)) next
      total <- total + 1L
      if (a[k] == 0 || b[k] == 0) mismatch <- mismatch + 1L
    }
    return(if (total == 0L) NA_real_ else mismatch / total)
  }
  S <- 0; m <- 0L
  for (k in seq_len(n)) {
    x <- a[k]; y <- b[k]
    if (power == -1) {
      if (is.na(x) || is.na(y)) { m <- m + 1L; next }
      q <- abs(x) + abs(y)
      term <- if (q == 0) 1 else abs(x - y) / q
      if (is.na(term)) next
    } else {
      if (!is.finite(x) || !is.finite(y)) { m <- m + 1L; next }
      d <- x - y
      term <- if (power == 2) d * d else if (power == 1) abs(d) else abs(d)^power
    }
    S <- S + term
  }
  if (m == n) return(NA_real_)
  if (m != 0L) { S <- S * n; S <- S / (n - m) }
  if (power == 2) S^0.5 else if (power == 1 || power == -1) S else S^(1 / power)
}

all_pairs <- function(m, f) {
  n <- nrow(m)
  d <- matrix(NA_real_, n, n)
  for (i in seq_len(n)) for (j in seq_len(n)) d[i, j] <- f(m[i, ], m[j, ])
  d
}

# Equal, or at most k units in the last place apart; NA in the same places.
within_ulps <- function(x, y, k) {
  both <- !is.na(x) & !is.na(y)
  identical(is.na(x), is.na(y)) &&
    all(abs(x[both] - y[both]) <= k * .Machine$double.eps * abs(y[both]))
}

data_sets <- list(
  ChickWeight = wide(ChickWeight, "Chick", "Time", "weight"),
  Indometh = wide(Indometh, "Subject", "time", "conc"),
  Loblolly = wide(Loblolly, "Seed", "age", "height"),
  Orange = wide(Orange, "Tree", "age", "circumference")
)

for (set in names(data_sets)) {
  m <- data_sets[[set]]
  complete <- !anyNA(m)
  for (method in names(methods)) {
    power <- methods[[method]]
    x <- if (method == "binary") m > 150 else m  # binary: which values exceed a level
    storage.mode(x) <- "double"
    ours <- all_pairs(x, function(a, b) q_distance(a, b, power))
    check(identical(ours, all_pairs(x, function(a, b) literal_distance(a, b, power)),
                    num.eq = FALSE),
          paste(set, method, "bit for bit with the rules"))
    theirs <- as.matrix(dist(x, method = method, p = 3))
    dimnames(theirs) <- NULL
    if (method == "binary") {
      agree <- !is.na(ours)
      check(identical(ours[agree], theirs[agree]), paste(set, "binary where defined"))
      check(all(theirs[!agree] %in% c(0, NA)), paste(set, "binary NA only where no nonzero pair"))
    } else if (method == "maximum" || (complete && method != "euclidean")) {
      # No product to fuse (the sums add |a - b|, quotients or pow results in
      # the same order): the same bits on every build of R.
      check(identical(ours, theirs), paste(set, method, "bit for bit with stats::dist"))
    } else {
      # Euclidean's sum of products is R's build's to contract (Debian's arm64
      # R fuses it), and dist takes sqrt where the rule takes pow(S, 0.5); with
      # missing values dist divides by count / n where we multiply by n and
      # divide by count. A few units in the last place at most.
      check(within_ulps(ours, theirs, 4), paste(set, method, "within 4 ulp of stats::dist"))
    }
  }
}

# Where the definitions differ on purpose.
# Infinities are missing for Euclidean and Manhattan, not infinite distances.
check(identical(q_distance(c(1, Inf, 3), c(2, 5, 1), 1), 4.5), "manhattan: Inf is missing")
check(identical(dist(rbind(c(1, Inf, 3), c(2, 5, 1)), "manhattan")[1], Inf),
      "stats::dist: Inf takes part")
# Canberra: a pair of zeros is a term of 1; stats::dist leaves it out.
check(identical(q_distance(c(0, 1, NA), c(0, 3, 7), -1), 2.25), "canberra: zeros are 1")
check(identical(dist(rbind(c(0, 1, NA), c(0, 3, 7)), "canberra")[1], 1.5),
      "stats::dist: zeros left out")
# Canberra: a NaN term from an infinity is dropped without scaling.
check(identical(q_distance(c(Inf, 1), c(0, 3), -1), 0.5), "canberra: Inf term dropped")
# Binary with no nonzero pair: NA here, 0 in stats::dist.
r <- q_distance(c(0, -0), c(0, 0), -2)
check(is.na(r) && !is.nan(r), "binary: nothing to count is NA")
check(identical(dist(rbind(c(0, 0), c(0, -0)), "binary")[1], 0), "stats::dist: 0")

# No usable data: R's NA itself, not NaN.
for (power in c(2, 1, Inf, -1, -2, 3)) {
  r <- q_distance(c(NA, NaN), c(1, 2), power)
  check(is.na(r) && !is.nan(r), paste("no usable pair gives NA, power", power))
  r <- q_distance(numeric(0), numeric(0), power)
  check(is.na(r) && !is.nan(r), paste("n = 0 gives NA, power", power))
  r <- .C("distance", 1, 1, -1L, as.double(power), result = double(1), NAOK = TRUE,
          PACKAGE = "quorvel")$result
  check(is.na(r) && !is.nan(r), paste("n = -1 gives NA, not 0, power", power))
}

# Inputs unchanged.
a <- c(1, NA, Inf, -0, 5); b <- c(2, 3, 4, 0, NaN)
a0 <- a; b0 <- b
out <- .C("distance", a, b, 5L, 2, result = double(1), NAOK = TRUE, PACKAGE = "quorvel")
check(identical(out[[1]], a0) && identical(out[[2]], b0) && identical(out[[4]], 2),
      "inputs unchanged")

finish("distance")
