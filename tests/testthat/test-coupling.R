test_that("coupling equals pathFrechet, 1-based from the first pair to the last", {
  cases <- list(
    list(P = c(1, 0, 1), Q = c(0, 1, 0), method = "dtw", cost = "values"),
    list(P = c(1, 0, 1), Q = c(0, 1, 0), method = "frechet", cost = "values"),
    list(P = c(0, 2, 4, 6), Q = c(0, 6), method = "frechet", cost = "timeValue"),
    list(P = 5, Q = c(1, 2, 3), method = "dtw", cost = "timeValue"),
    list(P = chick_series()[["1"]], Q = chick_series()[["18"]], method = "dtw", cost = "values")
  )
  for (case in cases) {
    cp <- coupling(case$P, case$Q, method = case$method, cost = case$cost)
    raw <- raw_path(case$P, case$Q, case$method == "frechet", case$cost == "values")
    pairs <- matrix(raw$path[seq_len(2 * raw$pathLength)], ncol = 2, byrow = TRUE)
    pairs <- pairs[rev(seq_len(nrow(pairs))), , drop = FALSE] + 1L
    expect_identical(cp$distance, raw$result)
    expect_identical(cbind(cp$index1, cp$index2), unname(pairs))
    expect_identical(cp$distance,
                     raw_frechet(case$P, case$Q, case$method == "frechet", case$cost == "values"))
  }
  cp <- coupling(c(1, 0, 1), c(0, 1, 0), method = "dtw")
  expect_identical(cp$index1, c(1L, 1L, 2L, 3L))
  expect_identical(cp$index2, c(1L, 2L, 3L, 3L))
  expect_identical(cp$distance, 2)
})

test_that("the formula form couples two subjects on their own time axis", {
  cp <- coupling(weight ~ Time | Chick, data = ChickWeight, subjects = c("1", "18"),
                 method = "frechet")
  s <- chick_series()
  expect_identical(cp$distance, raw_frechet(s[["1"]], s[["18"]], 1, 1))
  expect_identical(cp$labels, c("1", "18"))
  expect_identical(cp$times[[2]], as.double(ChickWeight$Time[ChickWeight$Chick == "18"]))
  expect_error(coupling(weight ~ Time | Chick, data = ChickWeight, subjects = c("1", "99")),
               "subject '99'")
  expect_error(coupling(weight ~ Time | Chick, data = ChickWeight), "'subjects'")
})

test_that("na.rm drops missing points and keeps indices into the given series", {
  P <- c(1, NA, 3, 4)
  Q <- c(1, 3, NA)
  cp <- coupling(P, Q, na.rm = TRUE)
  expect_identical(cp$distance, raw_frechet(c(1, 3, 4), c(1, 3), 0, 1))
  expect_true(all(!is.na(P[cp$index1])) && all(!is.na(Q[cp$index2])))
  expect_identical(range(cp$index1), c(1L, 4L))
  expect_warning(cp <- coupling(P, Q), "the distance is NA; na.rm = TRUE drops")
  expect_true(is.na(cp$distance))
  expect_warning(cp <- coupling(c(NA, NA), Q, na.rm = TRUE), "NA; a trajectory has no value left")
  expect_true(is.na(cp$distance))
})

test_that("print counts the points coupled and the pairs, in words that fit", {
  cases <- list(
    list(coupling(weight ~ Time | Chick, data = ChickWeight, subjects = c("1", "20")),
         "^Dynamic time warping coupling of 1 \\(12 points\\) and 20 \\(12 points\\), cost \"values\"\ndistance 290 over 15 pairs\n"),
    "one point is a point" = list(coupling(1, 2, method = "frechet"),
                                  "of 1 \\(1 point\\) and 2 \\(1 point\\).*over 1 pair\npairs: \\(1, 1\\)$"),
    "na.rm: the missing points dropped are not counted" =
      list(coupling(c(1, NA, 2), c(NaN, 1, 2, 3), na.rm = TRUE),
           "\\(2 points, 1 missing dropped\\) and .* \\(3 points, 1 missing dropped\\)"),
    "without na.rm every point counts" =
      list(suppressWarnings(coupling(c(1, NA, 2), 1:3)), "\\(3 points\\) and 1:3 \\(3 points\\)")
  )
  for (case in cases) expect_output(print(case[[1]]), case[[2]], label = case[[2]])
})

test_that("plot draws every type, and puts the legend where it covers least", {
  cp <- coupling(weight ~ Time | Chick, data = ChickWeight, subjects = c("1", "20"))
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  for (type in c("o", "b", "l", "p", "n")) expect_identical(plot(cp, offset = 10, type = type), cp)
  grDevices::dev.off()
  expect_gt(file.size(file), 1000)
  u <- seq(0, 1, by = 0.01)
  corners <- list(
    "rising curves: top left" = list(u, u, "topleft"),
    "falling curves: top right" = list(u, 1 - u, "topright"),
    "flat along the top: bottom left" = list(u, rep(0.95, length(u)), "bottomleft"),
    "three corners taken: the fourth" = list(c(0, 1, 0), c(1, 1, 0), "bottomright"),
    "NA points are not drawn" = list(c(0, NA), c(NA, 1), "topleft")
  )
  for (name in names(corners)) {
    case <- corners[[name]]
    expect_identical(quorvel:::legend_corner(case[[1]], case[[2]], 0.3, 0.2), case[[3]],
                     label = name)
  }
})

test_that("plot labels come from the data: the formula's names, the subjects, the method", {
  cp <- coupling(weight ~ Time | Chick, data = ChickWeight, subjects = c("1", "20"))
  expect_identical(quorvel:::plot_labels(cp),
                   list(xlab = "Time", ylab = "weight", legend = c("chick 1", "chick 20"),
                        main = "Dynamic time warping distance on weight: 290"))
  named <- data.frame(h = c(1, 2, 3, 1, 3), t = c(1, 2, 3, 1, 2), who = rep(c("ann", "bo"), 3:2))
  cp <- coupling(h ~ t | who, data = named, subjects = c("ann", "bo"), method = "frechet",
                 cost = "timeValue", times = list(1:3, 1:2))
  labels <- quorvel:::plot_labels(cp)
  expect_identical(labels$legend, c("ann", "bo"))
  expect_identical(labels$xlab, "time")
  expect_match(labels$main, "^Discrete Fr\u00e9chet distance on time and h: ")
  P <- c(1, 2, 3)
  labels <- quorvel:::plot_labels(coupling(P, c(2, 3)))
  expect_identical(labels[c("xlab", "ylab", "legend")],
                   list(xlab = "time step", ylab = "value", legend = c("P", "c(2, 3)")))
  # a ts brings a time axis of its own
  expect_identical(quorvel:::plot_labels(coupling(ts(1:5, start = 2000), 1:3))$xlab, "time")
  expect_identical(quorvel:::subject_label("ID", c("7", "8")), c("ID 7", "ID 8"))
})

test_that("bad input to coupling and its plot is refused, naming the argument", {
  cp <- coupling(1:3, 3:1)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  cases <- list(
    list(quote(coupling("a", 1)), "'x' must be numeric, not character"),
    list(quote(coupling(1, factor("a"))), "'y' must be numeric, not of class \"factor\""),
    list(quote(coupling(1:3)), "'y' is missing"),
    list(quote(coupling(numeric(0), 1)), "'x' has length 0"),
    list(quote(coupling(matrix(1:4, 2), 1:3)), "'x' must be one trajectory.*not 2 x 2"),
    list(quote(coupling(1, 2, method = "euclidean")),
         "\"frechet\" or \"dtw\" for a coupling, not the pointwise method \"euclidean\""),
    # unknown or ambiguous among all methods: the coupling methods are offered
    list(quote(coupling(1, 2, method = "cosine")), "unknown 'method' \"cosine\": use one of \"frechet\", \"dtw\"$"),
    list(quote(coupling(1, 2, method = "m")), "unknown 'method' \"m\": use one of \"frechet\", \"dtw\"$"),
    list(quote(plot(cp, offset = "a")), "'offset' must be one finite number, not \"a\""),
    list(quote(plot(cp, offset = c(1, 2))), "'offset' must be one finite number"),
    list(quote(plot(cp, type = "h")), "unknown 'type' \"h\""),
    list(quote(coupling(1, 2, cost = "speed")), "unknown 'cost' \"speed\""),
    list(quote(coupling(1:3, 1:2, times = list(1:3))), "'times'"),
    list(quote(coupling(numeric(50000), numeric(50000))), "over the module's limit")
  )
  for (case in cases) expect_error(eval(case[[1]]), case[[2]], label = deparse(case[[1]]))
})

test_that("coupling takes names, shapes and ts as qdist does", {
  P <- c(1, 0, 2)
  Q <- c(0, 1, 1, 2)
  ref <- coupling(P, Q, method = "dtw", cost = "timeValue")
  expect_identical(coupling(P, Q, method = "DTW", cost = "timevalue")$distance, ref$distance)
  expect_identical(coupling(P, Q, method = "fr")$distance, qdist(list(P, Q), method = "frechet")[1])
  # one row or one column is a trajectory
  expect_identical(coupling(matrix(P, 1), matrix(Q))$distance, coupling(P, Q)$distance)
  # a ts brings its time axis for the plot
  cp <- coupling(ts(P, start = 2000), Q)
  expect_identical(cp$times, list(c(2000, 2001, 2002), as.double(1:4)))
  expect_identical(cp$distance, coupling(P, Q)$distance)
})

test_that("coupling warns on a distance hclust would refuse, with a hint that holds", {
  expect_warning(coupling(c(1, NA), 1:3), "the distance is NA; na.rm = TRUE drops")
  expect_warning(coupling(c(1, Inf), 1:3), "the distance is infinite; .*na.rm does not drop")
  expect_silent(coupling(c(1, NA), 1:3, na.rm = TRUE))
  # nothing left to couple prints as such
  cp <- suppressWarnings(coupling(c(NA, NA), 1:3, na.rm = TRUE))
  expect_output(print(cp), "pairs: none")
})

test_that("printed names fall back to ASCII where the locale cannot show them", {
  cp <- coupling(1:3, 3:1, method = "frechet")
  old <- Sys.getlocale("LC_CTYPE")
  on.exit(Sys.setlocale("LC_CTYPE", old))
  skip_if(Sys.setlocale("LC_CTYPE", "C") == "", "no C locale")
  expect_output(print(cp), "^Discrete Frechet coupling")
  expect_match(quorvel:::plot_labels(cp)$main, "^Discrete Frechet distance on the values")
})
