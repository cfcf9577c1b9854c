# Loads the module given on the command line and counts checks; ends with
# the line "name: N passed, M failed" and a non-zero status on failure.
args <- commandArgs(trailingOnly = TRUE)
stopifnot(length(args) == 1L, file.exists(args[1L]))
dyn.load(args[1L])

.checks <- new.env()
.checks$passed <- 0L
.checks$failed <- 0L

check <- function(ok, what) {
  if (isTRUE(ok)) {
    .checks$passed <- .checks$passed + 1L
  } else {
    .checks$failed <- .checks$failed + 1L
    cat("FAILED:", what, "\n")
  }
}

finish <- function(name) {
  cat(sprintf("%s: %d passed, %d failed\n", name, .checks$passed, .checks$failed))
  quit(status = if (.checks$failed == 0L) 0L else 1L, save = "no")
}

# The three entry points called directly, as the package's R code calls them.
q_distance <- function(a, b, power = 2) {
  stopifnot(length(a) == length(b))
  .C("distance", as.double(a), as.double(b), as.integer(length(a)), as.double(power),
     result = double(1), NAOK = TRUE, PACKAGE = "quorvel")$result
}

q_distFrechet <- function(P, Q, maxMode = TRUE, valuesOnly = TRUE) {
  .C("distFrechet", as.double(P), as.double(Q), as.integer(length(P)), as.integer(length(Q)),
     as.integer(maxMode), as.integer(valuesOnly), result = double(1),
     NAOK = TRUE, PACKAGE = "quorvel")$result
}

q_pathRaw <- function(P, Q, maxMode, valuesOnly) {
  out <- .C("pathFrechet", as.double(P), as.double(Q), as.integer(length(P)),
            as.integer(length(Q)), as.integer(maxMode), as.integer(valuesOnly),
            result = double(1), path = integer(2 * (length(P) + length(Q))),
            pathLength = integer(1), NAOK = TRUE, PACKAGE = "quorvel")
  list(result = out$result, path = out$path, pathLength = out$pathLength)
}

# Wide matrices (subjects x times) of R's repeated-measures data sets;
# ChickWeight's dropouts leave NA at the end of a row.
wide <- function(data, subject, time, value) {
  m <- tapply(data[[value]], list(as.character(data[[subject]]), data[[time]]), identity)
  storage.mode(m) <- "double"
  m
}
