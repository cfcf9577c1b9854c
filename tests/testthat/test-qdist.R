pointwise <- list(euclidean = 2, manhattan = 1, maximum = Inf, canberra = -1, binary = -2,
                  minkowski = 3)

test_that("qdist equals the module called pair by pair, for every method", {
  m <- chick_wide()[1:12, ]
  rows <- lapply(seq_len(nrow(m)), function(i) m[i, ])
  for (method in names(pointwise)) {
    d <- suppressWarnings(qdist(m, method = method, p = 3))
    expect_identical(as.vector(d), raw_pairs(rows, raw_distance, pointwise[[method]]),
                     label = method)
  }
  series <- chick_series()[1:12]
  for (method in c("frechet", "dtw")) for (cost in c("values", "timeValue")) {
    d <- qdist(series, method = method, cost = cost)
    expect_identical(as.vector(d),
                     raw_pairs(series, raw_frechet, method == "frechet", cost == "values"),
                     label = paste(method, cost))
  }
})

test_that("qdist gives stats::dist's bits where the two definitions agree", {
  m <- tapply(Orange$circumference, Orange[c("Tree", "age")], identity)
  for (method in c("euclidean", "manhattan", "maximum", "canberra", "minkowski")) {
    expect_equal(unclass(qdist(m, method = method, p = 3)),
                 unclass(stats::dist(m, method = method, p = 3)),
                 tolerance = 4 * .Machine$double.eps, ignore_attr = TRUE, label = method)
  }
  # the maximum takes no arithmetic beyond |a - b|: the same bits
  expect_identical(as.vector(qdist(m, method = "maximum")),
                   as.vector(stats::dist(m, method = "maximum")))
})

test_that("qdist is within the documented ulps of stats::dist, with and without missing values", {
  skip_if(R.version$arch != "x86_64", "stats::dist's sums take other roundings elsewhere (FMA)")
  set.seed(5)
  complete <- matrix(rnorm(60 * 40, sd = 100), 60)
  gaps <- complete
  gaps[sample(length(gaps), 0.3 * length(gaps))] <- NA
  # the largest differences ?qdist gives: on complete data the roots (S^0.5
  # against sqrt(S), S^2 against S * S), with missing values also the scaling
  # (S * n / m against S / (m / n)), which maximum and binary do not take
  cases <- data.frame(method = c("euclidean", "manhattan", "canberra", "minkowski", "minkowski",
                                 "maximum", "binary"),
                      p = c(2, 1, 1, 1.5, 0.5, 1, 1),
                      complete = c(1, 0, 0, 0, 1, 0, 0),
                      missing = c(2, 2, 2, 2, 6, 0, 0))
  for (k in seq_len(nrow(cases))) for (data in c("complete", "missing")) {
    m <- if (data == "complete") complete else gaps
    # binary needs zeros (Canberra's definition differs at a pair of zeros)
    if (cases$method[k] == "binary") m <- round(m / 100)
    a <- as.vector(suppressWarnings(qdist(m, method = cases$method[k], p = cases$p[k])))
    b <- as.vector(stats::dist(m, method = cases$method[k], p = cases$p[k]))
    both <- is.finite(a) & is.finite(b)
    label <- paste(cases$method[k], cases$p[k], data)
    expect_gt(mean(both), 0.9, label = label)
    expect_lte(max(ulps(a[both], b[both])), cases[k, data], label = label)
  }
})

test_that("the result is a labelled dist that hclust, cutree and as.matrix take", {
  d <- qdist(weight ~ Time | Chick, data = ChickWeight, method = "dtw")
  expect_s3_class(d, "dist")
  expect_identical(attr(d, "Size"), 50L)
  expect_identical(attr(d, "Labels"), levels(ChickWeight$Chick))
  expect_identical(attr(d, "method"), "dtw")
  expect_false(anyNA(d))
  hc <- stats::hclust(d, method = "average")
  expect_identical(hc$labels, levels(ChickWeight$Chick))
  expect_length(stats::cutree(hc, k = 4), 50L)
  full <- as.matrix(d)
  expect_identical(dimnames(full), list(levels(ChickWeight$Chick), levels(ChickWeight$Chick)))
  expect_identical(full["1", "2"], raw_frechet(chick_series()[["1"]], chick_series()[["2"]], 0, 1))
})

test_that("every input form gives the same result", {
  m <- chick_wide()
  long <- qdist(weight ~ Time | Chick, data = ChickWeight, method = "manhattan")
  expect_identical(unclass(qdist(m, method = "manhattan")), unclass(long), ignore_attr = "call")
  df <- as.data.frame(m)
  expect_identical(as.vector(qdist(df, method = "manhattan")), as.vector(long))
  rows <- setNames(lapply(seq_len(nrow(m)), function(i) m[i, ]), rownames(m))
  expect_identical(as.vector(suppressWarnings(qdist(rows, method = "manhattan"))),
                   as.vector(long))
  # the coupling methods take the observed series, in time order
  shuffled <- ChickWeight[sample(nrow(ChickWeight)), ]
  expect_identical(as.vector(qdist(weight ~ Time | Chick, data = shuffled, method = "frechet")),
                   as.vector(qdist(chick_series(), method = "frechet")))
  # integers and logicals are taken as doubles
  ints <- matrix(1:12, 3)
  expect_identical(as.vector(qdist(ints)), as.vector(qdist(ints + 0)))
  expect_identical(as.vector(qdist(ints > 5, method = "binary")),
                   as.vector(qdist((ints > 5) + 0, method = "binary")))
})

test_that("cross-distances fill a labelled matrix, x in rows", {
  trees <- split(Orange$circumference, Orange$Tree)
  cross <- qdist(trees[1:2], trees, method = "frechet", cost = "timeValue")
  expect_identical(dim(cross), c(2L, 5L))
  expect_identical(dimnames(cross), list(names(trees)[1:2], names(trees)))
  expect_identical(cross[2, 4], raw_frechet(trees[[2]], trees[[4]], 1, 0))
  full <- as.matrix(qdist(trees, method = "frechet", cost = "timeValue"))
  expect_identical(cross[, -(1:2)], full[1:2, -(1:2)])
  m <- chick_wide()
  expect_identical(qdist(m[1:3, ], m[4:9, ])[3, 6], raw_distance(m[3, ], m[9, ], 2))
  # long data in x and y share one time axis, even where their own times differ
  d <- data.frame(v = c(1, 2, 3, 5), t = c(0, 1, 0, 1), t2 = c(0, 2, 0, 2),
                  s = c("a", "a", "b", "b"))
  cross <- suppressWarnings(qdist(v ~ t | s, v ~ t2 | s, data = d))
  expect_identical(cross["b", "a"], raw_distance(c(3, 5, NA), c(1, NA, 2), 2))
})

test_that("missing values follow the documented rules, with one warning", {
  m <- chick_wide()
  expect_warning(d <- qdist(m, method = "dtw"), "NA.*na.rm = TRUE")
  expect_true(anyNA(d))
  expect_silent(d <- qdist(m, method = "dtw", na.rm = TRUE))
  expect_identical(as.vector(d), as.vector(qdist(chick_series(), method = "dtw")))
  # with the time-and-value cost a gap closes up: times are positions among observed points
  gap <- list(a = c(1, NA, 3), b = c(1, 3))
  expect_identical(qdist(gap, method = "dtw", cost = "timeValue", na.rm = TRUE)[1], 0)
  # a trajectory with nothing left is NA; the warning comes once
  w <- testthat::capture_warnings(qdist(list(c(NA, NA), 1, 2), method = "frechet", na.rm = TRUE))
  expect_length(w, 1L)
  expect_match(w, "^2 of 3 distances are NA")
  # pointwise methods leave out what they cannot use and warn when nothing is left
  expect_warning(qdist(rbind(c(NA, 1), c(2, NA))), "1 of 1 distances are NA")
})

test_that("bad input gets an error naming the argument", {
  cases <- list(
    list(quote(qdist(letters)), "'x' must be"),
    list(quote(qdist(matrix(letters, 2))), "'x' must be numeric"),
    list(quote(qdist(data.frame(a = 1:2, b = c("u", "v")))), "column 'b'"),
    list(quote(qdist(list(1:3, "a"))), "element 2"),
    list(quote(qdist(list(a = 1:3, b = numeric(0)), method = "dtw")), "'b' has length 0"),
    list(quote(qdist(list(1:3, 1:4))), "equal lengths"),
    list(quote(qdist(matrix(1:4, 2), matrix(1:6, 2))), "equal lengths"),
    list(quote(qdist(matrix(1:4, 2), method = "cosine")), "unknown 'method'"),
    list(quote(qdist(matrix(1:4, 2), method = "m")),
         "'method' \"m\" is ambiguous: it could be \"manhattan\", \"maximum\" or \"minkowski\""),
    list(quote(qdist(as.POSIXlt(as.Date("2020-01-01") + 0:3))), "'x' must be .*not of class \"POSIXlt\""),
    list(quote(qdist(matrix(1:4, 2), method = "minkowski", p = -1)), "'p' must be"),
    list(quote(qdist(matrix(1:4, 2), method = "minkowski", p = NA)), "'p' must be"),
    list(quote(qdist(matrix(1:4, 2), cost = "speed")), "unknown 'cost' \"speed\""),
    list(quote(qdist(matrix(1:4, 2), na.rm = NA)), "'na.rm'"),
    list(quote(qdist(matrix(1:4, 2), diag = "yes")), "'diag' must be TRUE or FALSE"),
    list(quote(qdist(weight ~ Time, data = ChickWeight)), "value ~ time | subject"),
    list(quote(qdist(weight ~ Day | Chick, data = ChickWeight)), "not found|object 'Day'"),
    list(quote(qdist(Diet ~ Time | Chick, data = ChickWeight)),
         "value 'Diet' must be a numeric vector, not of class \"factor\""),
    list(quote(qdist(cbind(weight, weight) ~ Time | Chick, data = ChickWeight)),
         "value 'cbind\\(weight, weight\\)' must be a numeric vector, not a matrix"),
    list(quote(qdist(weight ~ cbind(Time) | Chick, data = ChickWeight)),
         "time 'cbind\\(Time\\)' must be a numeric vector without NA, not a matrix"),
    list(quote(qdist(weight ~ Time | Chick, data = "ChickWeight")),
         "'data' must be a data frame, not character"),
    list(quote(qdist(weight ~ Time | Chick, data = as.matrix(ChickWeight))),
         "'data' must be a data frame, not a matrix"),
    # ids that are unique only within a diet, as ids repeated across centres
    list(quote(qdist(weight ~ Time | Diet, data = ChickWeight)),
         "subject '1' has 20 values at time 0 \\(and 3 other subjects have repeated times\\).*interaction"),
    list(quote(qdist(list(numeric(50000), numeric(50000)), method = "dtw")),
         "2500000000 cells, over the module's limit of 2147483647 cells")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
})

test_that("a call that cannot fit in memory is refused before its input is split", {
  expect_error(quorvel:::check_memory(2^53, "many subjects"), "9007199254740992 doubles")
  skip_if(is.na(quorvel:::available_memory()), "the memory available is not known here")
  expect_error(qdist(as.list(numeric(1e6))), "499999500000 doubles \\(4 TB\\)")
  # the trajectories split from the input count towards the peak
  expect_error(quorvel:::check_memory(1, "two subjects", extra = 1e18), "needs 1 EB")
  # counted, not split: an element that splitting would refuse is not reached
  many <- c(as.list(numeric(3e6 - 1)), list("a"))
  expect_error(qdist(many, method = "dtw"), "3000000 subjects")
  long <- data.frame(v = 0, t = 1, s = seq_len(3e6))
  expect_error(qdist(v ~ t | s, data = long), "3000000 subjects")
})

test_that("only a pair over the grid limit is refused, and the error names it", {
  set.seed(16)
  long <- rnorm(46341)
  short <- rnorm(3)
  d <- qdist(list(a = long, b = short), method = "dtw")
  expect_identical(d[1], coupling(long, short, method = "dtw")$distance)
  expect_identical(qdist(list(a = long), list(b = short), method = "dtw")[1, 1], d[1])
  expect_error(qdist(list(a = long, b = short, c = long), method = "dtw"),
               "trajectories 'a' and 'c' make a grid of 46341 x 46341")
  expect_error(qdist(list(a = long), list(b = short, c = long), method = "frechet"),
               "trajectories 'a' of 'x' and 'c' of 'y'")
  # pairs (x[i], y[i]) are checked pair by pair, not longest by longest
  expect_identical(as.vector(quorvel:::distances(list(long, short), list(short, long), "dtw",
                                                 pairwise = TRUE)), c(d[1], d[1]))
  expect_error(quorvel:::distances(list(a = short, b = long), list(c = short, d = long), "dtw",
                                   pairwise = TRUE), "trajectories 'b' of 'x' and 'd' of 'y'")
})

test_that("a warning comes once, with its figures and the hint that holds", {
  # Theoph with a last visit at which no subject was measured
  no_show <- rbind(Theoph, transform(Theoph[!duplicated(Theoph$Subject), ], Time = 30, conc = NA))
  cases <- list(
    list(quote(qdist(list(1, c(1, Inf)), method = "dtw")),
         "1 of 1 distances are infinite.*na.rm does not drop"),
    list(quote(qdist(list(c(Inf, 1), c(Inf, 2)), method = "dtw")),
         "1 of 1 distances are NaN.*infinite values"),
    list(quote(qdist(list(c(1, NA), c(1, 2), 3), method = "frechet")),
         "2 of 3 distances are NA.*na.rm = TRUE drops"),
    list(quote(qdist(list(c(1, NA), c(1, Inf), 3), method = "dtw")),
         "3 of 3 distances are not finite \\(2 NA, 1 infinite\\)"),
    list(quote(qdist(list(1e308, -1e308), method = "dtw")),
         "infinite.*no trajectory holds an infinite value"),
    list(quote(qdist(rbind(c(NA, 1), c(2, NA)))), "1 of 1 distances are NA.*no time point that both"),
    list(quote(qdist(rbind(c(0, 0), c(0, 0)), method = "binary")),
         "1 of 1 distances are NA.*or none with a nonzero value"),
    list(quote(qdist(rbind(c(Inf, 1), c(1, 1)), method = "maximum")), "infinite.*\"maximum\" counts"),
    # a time at which every value is NA is no time the subjects are measured at
    list(quote(qdist(conc ~ Time | Subject, data = no_show)),
         "the 12 subjects are measured at 78 distinct times, 11.0 each on average")
  )
  for (case in cases) {
    w <- testthat::capture_warnings(eval(case[[1]]))
    expect_length(w, 1L)
    expect_match(w, case[[2]], label = deparse(case[[1]]))
  }
  # na.rm is no help for infinities: the hint does not offer it
  w <- testthat::capture_warnings(qdist(list(c(Inf, 1), c(Inf, 2)), method = "dtw"))
  expect_false(grepl("na.rm = TRUE", w))
})

test_that("the rules table holds: Canberra's pair of zeros, its dropped NaN term", {
  twice <- rbind(c(0, 1, 2), c(0, 1, 2))
  expect_identical(qdist(twice, method = "canberra")[1], 1)
  expect_identical(as.vector(stats::dist(twice, method = "canberra")), 0)
  # Inf against 1 is a NaN term: dropped, the other two not scaled up
  expect_identical(qdist(rbind(c(Inf, 1, 2), c(1, 1, 3)), method = "canberra")[1], 0.2)
  # an infinity is left out of a sum and the rest scaled; maximum counts it
  expect_identical(qdist(rbind(c(Inf, 1, 2), c(1, 1, 3)), method = "manhattan")[1], 1.5)
  expect_warning(d <- qdist(rbind(c(Inf, 1, 2), c(1, 1, 3)), method = "maximum"), "infinite")
  expect_identical(d[1], Inf)
})

test_that("small and empty sets", {
  expect_identical(length(qdist(matrix(1:3, 1))), 0L)
  expect_identical(attr(qdist(data.frame()), "Size"), 0L)
  expect_identical(dim(qdist(matrix(1:3, 1), matrix(numeric(0), 0, 3))), c(1L, 0L))
  expect_identical(qdist(list(p = 1, q = 3), method = "frechet")[1], 2)
})
