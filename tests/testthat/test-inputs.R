# Four values in each input form; the rows (or elements) are the same
# trajectories whatever the class of the values.
shapes <- list(
  matrix = function(v) {
    dim(v) <- c(2L, 2L)
    v
  },
  `data frame` = function(v) data.frame(a = v[1:2], b = v[3:4]),
  list = function(v) list(a = v[1:2], b = v[3:4]),
  long = function(v) data.frame(v = v, t = c(1, 2, 1, 2), s = c("a", "a", "b", "b"))
)
qdist_shape <- function(shape, v, method) {
  if (shape == "long") qdist(v ~ t | s, data = shapes$long(v), method = method)
  else qdist(shapes[[shape]](v), method = method)
}
base <- c(10, 20, 30, 45)

test_that("a class whose storage means something else is refused in every form, naming it", {
  refused <- list(Date = as.Date("2020-01-01") + base,
                  POSIXct = as.POSIXct(base, origin = "1970-01-01", tz = "UTC"),
                  difftime = as.difftime(base, units = "mins"),
                  factor = factor(base))
  for (cls in names(refused)) for (shape in names(shapes)) {
    expect_error(qdist_shape(shape, refused[[cls]], "euclidean"),
                 sprintf("('x'|the value 'v').*class \"%s\"", cls), label = paste(cls, shape))
  }
  # as y too
  expect_error(qdist(matrix(base, 2), shapes$matrix(refused$Date)), "'y' must be numeric, not of class \"Date\"")
})

test_that("integer64 is converted to its numbers, never read as its bits", {
  skip_if_not_installed("bit64")
  big <- bit64::as.integer64(base)
  for (shape in names(shapes)) for (method in c("euclidean", "dtw")) {
    expect_identical(as.vector(qdist_shape(shape, big, method)),
                     as.vector(qdist_shape(shape, base, method)), label = paste(shape, method))
  }
  expect_equal(qdist(shapes$matrix(big))[1], sqrt(10^2 + 15^2))
})

test_that("ts, mts, AsIs and table are their numbers; a ts in a list is a trajectory", {
  expect_identical(as.vector(qdist(list(ts(base[1:2]), ts(base[3:4], start = 5)))),
                   as.vector(qdist(shapes$list(base))))
  expect_identical(as.vector(qdist(ts(shapes$matrix(base)))), as.vector(qdist(shapes$matrix(base))))
  expect_identical(as.vector(qdist(data.frame(a = I(base[1:2]), b = base[3:4]))),
                   as.vector(qdist(shapes$matrix(base))))
  counts <- table(c("a", "a", "b"), c(1, 2, 2))
  expect_identical(as.vector(qdist(counts)), as.vector(qdist(unclass(counts) + 0)))
})

test_that("long data take Date and POSIXct times, and refuse a list of subjects", {
  d <- shapes$long(base)
  d$day <- as.Date("2020-01-01") + d$t
  expect_identical(as.vector(qdist(v ~ day | s, data = d)), as.vector(qdist(v ~ t | s, data = d)))
  d$s <- list(1, 1, 2, 2)
  expect_error(qdist(v ~ t | s, data = d), "the subject 's' must be a vector of labels, not list")
})

test_that("subjects measured at times of their own warn once, with the figures", {
  w <- testthat::capture_warnings(qdist(conc ~ Time | Subject, data = Theoph))
  expect_length(w, 1L)
  expect_match(w, "the 12 subjects are measured at 78 distinct times, 11.0 each on average, and a pair of subjects shares 2.1")
  expect_match(w, "\"frechet\" or \"dtw\"")
  # common visit times with dropouts, or the coupling methods: no warning
  expect_silent(qdist(weight ~ Time | Chick, data = ChickWeight))
  expect_silent(qdist(conc ~ Time | Subject, data = Theoph, method = "dtw"))
})
