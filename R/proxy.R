#' Use with the proxy package
#'
#' When the proxy package is installed, loading quorvel registers two
#' entries in proxy's registry of distances, so `proxy::dist()`,
#' `proxy::simil()` and the clustering packages that take proxy distances
#' can use them: `"Frechet"` (the discrete Fréchet distance) and `"DTW"`
#' (dynamic time warping), computed by [qdist()]. The `cost` and `na.rm`
#' arguments of [qdist()] pass through. When another package has taken a
#' name first, the entry is registered as `"quorvel.Frechet"` or
#' `"quorvel.DTW"` only; both long names always work.
#'
#' They take proxy's arguments as its own distances do: the objects are the
#' rows of a matrix or data frame (the columns with `by_rows = FALSE`) or the
#' elements of a list; with `y` the result is the cross-distance matrix of
#' class `"crossdist"`, and with `pairwise = TRUE` (x and y with as many
#' objects) the vector of the distances of object i of `x` to object i of
#' `y`, of class `"pairdist"`; `diag` and `upper` are kept for printing.
#' `proxy::simil()` converts each distance d to the similarity 1 / (1 + d),
#' proxy's `pr_dist2simil()`, registered as the entries' conversion (give
#' `convert_distances` another function to choose another).
#'
#' @name qdist_proxy
#' @examples
#' if (requireNamespace("proxy", quietly = TRUE)) {
#'   m <- tapply(Orange$circumference, Orange[c("Tree", "age")], identity)
#'   proxy::dist(m, method = "Frechet")
#'   proxy::dist(m[1:2, ], m, method = "DTW", cost = "timeValue")
#'   proxy::dist(m[1:2, ], m[4:5, ], method = "DTW", pairwise = TRUE)
#'   proxy::simil(m, method = "DTW")
#' }
NULL

proxy_entries <- list(
  Frechet = list(method = "frechet", description = "Discrete Frechet distance (quorvel)"),
  DTW = list(method = "dtw", description = "Dynamic time warping distance (quorvel)")
)

proxy_function <- function(method) {
  force(method)
  function(x, y = NULL, cost = "values", na.rm = FALSE, pairwise = FALSE) {
    if (pairwise && !is.null(y)) return(pairwise_distances(x, y, method, cost, na.rm))
    d <- qdist(x, y, method = method, cost = cost, na.rm = na.rm)
    if (is.null(y)) attr(d, "call") <- NULL
    d
  }
}

# proxy passes `pairwise` to the functions it calls for each pair, not to an
# entry that takes the whole matrix: this hands it on with the parameters.
proxy_prefun <- function(x, y, pairwise, p, reg_entry) {
  list(x = x, y = y, pairwise = pairwise, p = c(p, list(pairwise = pairwise)),
       reg_entry = reg_entry)
}

# The distance of trajectory i of x to trajectory i of y, for each i.
pairwise_distances <- function(x, y, method, cost, na.rm) {
  cost <- match_name(cost, c("values", "timeValue"), "cost")
  check_flag(na.rm, "na.rm")
  sx <- trajectories(x, NULL, aligned = FALSE, "x")
  sy <- trajectories(y, NULL, aligned = FALSE, "y")
  n <- length(sx$series)
  if (length(sy$series) != n)
    stop(gettextf("pairwise distances need as many trajectories in 'x' as in 'y', not %d and %d",
                  n, length(sy$series)), call. = FALSE, domain = NA)
  if (na.rm) {
    sx$series <- lapply(sx$series, drop_missing)
    sy$series <- lapply(sy$series, drop_missing)
  }
  cells <- as.double(lengths(sx$series)) * lengths(sy$series)
  if (n && max(cells) > max_cells) {
    k <- which.max(cells)
    stop(gettextf("trajectories %s of 'x' and %s of 'y' make a grid of %.0f cells, over the module's limit of %d cells",
                  label_of(sx, k), label_of(sy, k), cells[k], max_cells), call. = FALSE,
         domain = NA)
  }
  max_mode <- as.integer(method == "frechet")
  values_only <- as.integer(cost == "values")
  values <- vapply(seq_len(n), function(i) {
    native_frechet(sx$series[[i]], sy$series[[i]], max_mode, values_only)
  }, 0)
  warn_unusable(values, method, na.rm, c(sx$series, sy$series))
  names(values) <- sx$labels
  values
}

register_proxy <- function() {
  db <- proxy::pr_DB
  for (name in names(proxy_entries)) {
    entry <- proxy_entries[[name]]
    names <- paste0("quorvel.", name)
    if (!db$entry_exists(name)) names <- c(name, names)
    if (db$entry_exists(names[length(names)])) next
    db$set_entry(FUN = proxy_function(entry$method), names = names, loop = FALSE,
                 PREFUN = proxy_prefun, convert = "pr_dist2simil",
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
