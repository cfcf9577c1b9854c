# Wide ChickWeight: one row a chick, one column a day; dropouts are NA at the
# end of their rows.
chick_wide <- function() {
  m <- tapply(ChickWeight$weight, ChickWeight[c("Chick", "Time")], identity)
  storage.mode(m) <- "double"
  m
}

chick_series <- function() {
  lapply(split(ChickWeight, ChickWeight$Chick), function(d) as.double(d$weight[order(d$Time)]))
}

# The module called directly, pair by pair, as the oracle for qdist.
raw_distance <- function(a, b, power) {
  .C("distance", as.double(a), as.double(b), length(a), as.double(power), result = double(1),
     NAOK = TRUE, PACKAGE = "quorvel")$result
}

raw_frechet <- function(P, Q, max_mode, values_only) {
  .C("distFrechet", as.double(P), as.double(Q), length(P), length(Q), as.integer(max_mode),
     as.integer(values_only), result = double(1), NAOK = TRUE, PACKAGE = "quorvel")$result
}

raw_path <- function(P, Q, max_mode, values_only) {
  .C("pathFrechet", as.double(P), as.double(Q), length(P), length(Q), as.integer(max_mode),
     as.integer(values_only), result = double(1), path = integer(2 * (length(P) + length(Q))),
     pathLength = integer(1), NAOK = TRUE, PACKAGE = "quorvel")
}

# All pairs i < j in the order of a "dist" object.
raw_pairs <- function(series, f, ...) {
  n <- length(series)
  out <- numeric(0)
  for (a in seq_len(n - 1L)) for (b in (a + 1L):n) out <- c(out, f(series[[a]], series[[b]], ...))
  out
}

# Units in the last place between two doubles of one sign, element by element:
# their bit patterns, as four 16-bit words each, subtracted.
ulps <- function(a, b) {
  words <- function(x) {
    matrix(readBin(writeBin(x, raw(), endian = "little"), "integer", n = 4 * length(x), size = 2,
                   signed = FALSE, endian = "little"), ncol = 4, byrow = TRUE)
  }
  abs(drop((words(a) - words(b)) %*% 2^(16 * 0:3)))
}
