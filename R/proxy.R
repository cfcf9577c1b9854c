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
#' `y`, of class `"pairdist"`, computed as [qdist()]'s pairs are (on the
#' future plan, with progress); `diag` and `upper` are kept for printing.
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

proxy_function <- function(method) {
  force(method)
  function(x, y = NULL, cost = "values", na.rm = FALSE, pairwise = FALSE) {
    if (pairwise && !is.null(y)) {
      values <- distances(x, y, method, cost = cost, na.rm = na.rm, pairwise = TRUE)
      attributes(values) <- list(names = attr(values, "labels")[[1L]])
      return(values)
    }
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

# The methods proxy knows from us: method_table's rows with a proxy name.
proxy_methods <- function() method_table[!is.na(method_table$proxy), ]

register_proxy <- function() {
  db <- proxy::pr_DB
  entries <- proxy_methods()
  for (k in seq_len(nrow(entries))) {
    entry <- entries[k, ]
    names <- paste0("quorvel.", entry$proxy)
    if (!db$entry_exists(entry$proxy)) names <- c(entry$proxy, names)
    if (db$entry_exists(names[length(names)])) next
    db$set_entry(FUN = proxy_function(entry$name), names = names, loop = FALSE,
                 PREFUN = proxy_prefun, convert = "pr_dist2simil",
                 type = "metric", description = paste(entry$ascii, "distance (quorvel)"),
                 reference = "quorvel package: qdist()",
                 formula = paste(if (entry$frechet) "largest point cost" else "sum of point costs",
                                 "along the best coupling"))
  }
}

unregister_proxy <- function() {
  db <- proxy::pr_DB
  for (long in paste0("quorvel.", proxy_methods()$proxy)) {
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
