#' Use with the proxy package
#'
#' When the proxy package is installed, loading quorvel registers two
#' entries in proxy's registry of distances, so `proxy::dist()` and the
#' clustering packages that take proxy distances can use them:
#' `"Frechet"` (the discrete Fréchet distance) and `"DTW"` (dynamic time
#' warping), both over the rows of a matrix, computed by [qdist()]. The
#' `cost` and `na.rm` arguments of [qdist()] pass through. When another
#' package has taken a name first, the entry is registered as
#' `"quorvel.Frechet"` or `"quorvel.DTW"` only; both long names always work.
#'
#' @name qdist_proxy
#' @examples
#' if (requireNamespace("proxy", quietly = TRUE)) {
#'   m <- tapply(Orange$circumference, Orange[c("Tree", "age")], identity)
#'   proxy::dist(m, method = "Frechet")
#'   proxy::dist(m[1:2, ], m, method = "DTW", cost = "timeValue")
#' }
NULL

proxy_entries <- list(
  Frechet = list(method = "frechet", description = "Discrete Frechet distance (quorvel)"),
  DTW = list(method = "dtw", description = "Dynamic time warping distance (quorvel)")
)

proxy_function <- function(method) {
  force(method)
  function(x, y = NULL, cost = "values", na.rm = FALSE) {
    d <- qdist(x, y, method = method, cost = cost, na.rm = na.rm)
    if (is.null(y)) attr(d, "call") <- NULL
    d
  }
}

register_proxy <- function() {
  db <- proxy::pr_DB
  for (name in names(proxy_entries)) {
    entry <- proxy_entries[[name]]
    names <- paste0("quorvel.", name)
    if (!db$entry_exists(name)) names <- c(name, names)
    if (db$entry_exists(names[length(names)])) next
    db$set_entry(FUN = proxy_function(entry$method), names = names, loop = FALSE,
                 type = "metric", description = entry$description,
                 reference = "quorvel package: qdist()",
                 formula = if (entry$method == "dtw") "sum of point costs along the best coupling"
                           else "largest point cost along the best coupling")
  }
}

unregister_proxy <- function() {
  db <- proxy::pr_DB
  for (name in names(proxy_entries)) {
    long <- paste0("quorvel.", name)
    if (db$entry_exists(long)) db$delete_entry(long)
  }
}

.onLoad <- function(libname, pkgname) {
  if (isNamespaceLoaded("proxy")) register_proxy()
  setHook(packageEvent("proxy", "onLoad"), function(...) {
    if (isNamespaceLoaded("quorvel")) register_proxy()
  })
}

.onUnload <- function(libpath) {
  if (isNamespaceLoaded("proxy")) unregister_proxy()
}
