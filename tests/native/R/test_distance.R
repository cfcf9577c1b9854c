# distance through .C against stats::dist on R's repeated-measures data, and
# each place where the two differ on purpose.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))),
                 "helpers.R"))

methods <- list(euclidean = 2, manhattan = 1, maximum = Inf, canberra = -1,
                minkowski = 3)

all_pairs <- function(m, power) {
  n <- nrow(m)
  d <- matrix(NA_real_, n, n)
  for (i in seq_len(n)) for (j in seq_len(n)) d[i, j] <- q_distance(m[i, ], m[j, ], power)
  d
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
    ours <- all_pairs(m, methods[[method]])
    theirs <- as.matrix(dist(m, method = method, p = 3))
    dimnames(theirs) <- NULL
    # Without missing values both sum the same terms in the same order. With
    # them, both scale to the full length, but stats::dist divides by
    # count / n where we multiply by n and divide by count: a last-bit
    # difference at most.
    if (complete || method == "maximum") {
      check(identical(ours, theirs), paste(set, method, "bit for bit"))
    } else {
      check(isTRUE(all.equal(ours, theirs, tolerance = 8 * .Machine$double.eps)),
            paste(set, method, "equal up to the scaling's rounding"))
    }
  }
  binary <- all_pairs(m > 150, -2)  # positive data: compare which exceed a level
  theirs <- as.matrix(dist(m > 150, method = "binary"))
  dimnames(theirs) <- NULL
  agree <- !is.na(binary)
  check(identical(binary[agree], theirs[agree]), paste(set, "binary where defined"))
  check(all(theirs[!agree] %in% c(0, NA)), paste(set, "binary NA only where no nonzero pair"))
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
