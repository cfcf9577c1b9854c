skip_if_not_installed("proxy")

orange <- function() tapply(Orange$circumference, Orange[c("Tree", "age")], identity)

test_that("proxy::dist uses the registered Frechet and DTW entries", {
  requireNamespace("proxy")
  m <- orange()
  expect_true(proxy::pr_DB$entry_exists("Frechet"))
  expect_identical(as.vector(proxy::dist(m, method = "Frechet")),
                   as.vector(qdist(m, method = "frechet")))
  expect_identical(unclass(proxy::dist(m[1:2, ], m, method = "DTW", cost = "timeValue"))[, ],
                   qdist(m[1:2, ], m, method = "dtw", cost = "timeValue"))
})

test_that("proxy's pairwise, simil, by_rows, diag and upper as its own distances", {
  requireNamespace("proxy")
  m <- orange()
  full <- qdist(m[1:3, ], m[3:5, ], method = "dtw")
  pw <- proxy::dist(m[1:3, ], m[3:5, ], method = "DTW", pairwise = TRUE)
  expect_s3_class(pw, "pairdist")
  expect_identical(as.vector(pw), diag(full))
  expect_identical(as.vector(proxy::dist(m[1:3, ], m[3:5, ], method = "Euclidean", pairwise = TRUE)),
                   diag(qdist(m[1:3, ], m[3:5, ])))
  expect_error(proxy::dist(m[1:3, ], m[3:4, ], method = "DTW", pairwise = TRUE),
               "as many trajectories")
  s <- proxy::simil(m, method = "DTW")
  expect_identical(as.vector(s), 1 / (1 + as.vector(qdist(m, method = "dtw"))))
  cross <- proxy::simil(m[1:2, ], m, method = "Frechet")
  expect_identical(unclass(cross)[, ], 1 / (1 + qdist(m[1:2, ], m, method = "frechet")))
  # objects in columns
  expect_identical(as.vector(proxy::dist(t(m), method = "DTW", by_rows = FALSE)),
                   as.vector(qdist(m, method = "dtw")))
  d <- proxy::dist(m, method = "DTW", diag = TRUE, upper = TRUE)
  expect_true(attr(d, "Diag") && attr(d, "Upper"))
  expect_identical(attr(d, "Labels"), rownames(m))
})
