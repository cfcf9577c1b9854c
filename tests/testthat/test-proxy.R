skip_if_not_installed("proxy")

test_that("proxy::dist uses the registered Frechet and DTW entries", {
  requireNamespace("proxy")
  m <- tapply(Orange$circumference, Orange[c("Tree", "age")], identity)
  expect_true(proxy::pr_DB$entry_exists("Frechet"))
  expect_identical(as.vector(proxy::dist(m, method = "Frechet")),
                   as.vector(qdist(m, method = "frechet")))
  expect_identical(unclass(proxy::dist(m[1:2, ], m, method = "DTW", cost = "timeValue"))[, ],
                   qdist(m[1:2, ], m, method = "dtw", cost = "timeValue"))
})
