# The distances, each named once: qdist(), coupling(), their print and plot,
# and proxy's registry read this table. `selector` is what the module's
# `distance` takes for a pointwise method (Minkowski passes its order p);
# `frechet` is the max-mode flag of `distFrechet` and `pathFrechet` (the
# largest point cost, or else their sum); `proxy` is the name registered
# with the proxy package. Labels keep non-ASCII characters as escapes, with
# an ASCII twin for locales that cannot show them.
method_table <- data.frame(
  name = c("euclidean", "manhattan", "maximum", "canberra", "binary", "minkowski", "frechet",
           "dtw"),
  kind = rep(c("pointwise", "coupling"), c(6L, 2L)),
  selector = c(2, 1, Inf, -1, -2, NA, NA, NA),
  frechet = c(rep(NA, 6L), TRUE, FALSE),
  label = c("Euclidean", "Manhattan", "maximum", "Canberra", "binary", "Minkowski",
            "Discrete Fr\u00e9chet", "Dynamic time warping"),
  ascii = c("Euclidean", "Manhattan", "maximum", "Canberra", "binary", "Minkowski",
            "Discrete Frechet", "Dynamic time warping"),
  proxy = c(rep(NA, 6L), "Frechet", "DTW"),
  stringsAsFactors = FALSE
)
rownames(method_table) <- method_table$name

methods_pointwise <- method_table$name[method_table$kind == "pointwise"]
methods_coupling <- method_table$name[method_table$kind == "coupling"]

# The point costs of the coupling methods, each with the module's
# values-only flag; the first is the default.
cost_flags <- c(values = 1L, timeValue = 0L)

# The method named by `method`, among those of `kinds`. A method of another
# kind is named as such, so that the user learns why it is refused.
match_method <- function(method, kinds = c("pointwise", "coupling")) {
  check_name(method, "method")
  allowed <- method_table$name[method_table$kind %in% kinds]
  hits <- name_hits(method, method_table$name)
  if (length(hits) == 1L && !method_table$name[hits] %in% allowed)
    stop(gettextf("'method' must be %s for a %s, not the %s method \"%s\"",
                  quoted_list(allowed, "or"), kinds[1L], method_table$kind[hits],
                  method_table$name[hits]), call. = FALSE, domain = NA)
  match_name(method, allowed, "method")
}

match_cost <- function(cost) match_name(cost, names(cost_flags), "cost")

# What the module needs for `method`, as a job of compute_pairs() or the
# arguments of a path: the pointwise selector, or the coupling's two flags.
method_job <- function(method, p = 2, cost = "values") {
  row <- method_table[method, ]
  if (row$kind == "coupling")
    return(list(kind = "coupling", max_mode = as.integer(row$frechet),
                values_only = cost_flags[[cost]]))
  if (method == "minkowski") {
    if (!is.numeric(p) || length(p) != 1L || is.na(p) || !is.finite(p) || p <= 0)
      stop(gettextf("'p' must be a positive number, not %s", deparse1(p)), call. = FALSE,
           domain = NA)
    return(list(kind = "pointwise", power = as.double(p)))
  }
  list(kind = "pointwise", power = row$selector)
}

# The method's label, in ASCII where the session's encoding cannot show it.
method_label <- function(method) {
  label <- method_table[method, "label"]
  if (is.na(iconv(label, "UTF-8", "", sub = NA))) method_table[method, "ascii"] else label
}

# One of `choices`, in any case and abbreviated.
match_name <- function(value, choices, arg) {
  check_name(value, arg)
  hits <- name_hits(value, choices)
  if (length(hits) == 1L) return(choices[hits])
  if (length(hits) > 1L)
    stop(gettextf("'%s' \"%s\" is ambiguous: it could be %s", arg, value,
                  quoted_list(choices[hits], "or")), call. = FALSE, domain = NA)
  stop(gettextf("unknown '%s' \"%s\": use one of %s", arg, value,
                paste0("\"", choices, "\"", collapse = ", ")), call. = FALSE, domain = NA)
}

check_name <- function(value, arg) {
  if (!is.character(value) || length(value) != 1L || is.na(value) || !nzchar(value))
    stop(gettextf("'%s' must be one name", arg), call. = FALSE, domain = NA)
}

# The choices that `value` names: its match in any case, or else those it
# abbreviates.
name_hits <- function(value, choices) {
  exact <- match(tolower(value), tolower(choices))
  if (is.na(exact)) which(startsWith(tolower(choices), tolower(value))) else exact
}

# "a", "b" and "c", or with another last word.
quoted_list <- function(words, last) {
  words <- paste0("\"", words, "\"")
  n <- length(words)
  if (n < 2L) return(words)
  paste(paste(words[-n], collapse = ", "), last, words[n])
}
