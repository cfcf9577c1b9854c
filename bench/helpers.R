# What the R-level benchmarks share: medians of repeated timings, two
# functions timed in turns, and the table's rows with their verdicts.
timed <- function(f, reps = 5) median(replicate(reps, system.time(f())[["elapsed"]]))
# Two functions timed in turns, so that both see the same machine; medians.
paired <- function(fa, fb, reps = 11) {
  t <- replicate(reps, c(system.time(fa())[["elapsed"]], system.time(fb())[["elapsed"]]))
  apply(t, 1, median)
}
verdict <- function(ok) if (is.na(ok)) "" else if (ok) "MET" else "MISSED"
# The width of a row's label.
label_width <- 44
row <- function(what, a, b, ratio, target, ok)
  cat(sprintf("%-*s %10.1f %10.1f %8.3g   %-8s %s\n", label_width, what, 1e3 * a, 1e3 * b, ratio,
              target, verdict(ok)))
header <- function(a, b) cat(sprintf("%-*s %10s %10s %8s   %-8s\n", label_width, "", a, b, "ratio",
                                     "target"))
# A matrix's rows as vectors, as qdist takes them.
rows_of <- function(m) lapply(seq_len(nrow(m)), function(i) m[i, ])
