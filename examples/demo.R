# The ChickWeight cohort: 50 chicks weighed at 12 times; chicks that died early
# have NA at the end of their row. Distance matrices of every method, and the
# closest pair of chicks for each.
args <- commandArgs(trailingOnly = TRUE)
module <- if (length(args)) args[1] else "build/quorvel.so"
dyn.load(module)
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
source(file.path(here, "quorvel.R"))

wide <- tapply(ChickWeight$weight, list(ChickWeight$Chick, ChickWeight$Time), identity)
storage.mode(wide) <- "double"
wide <- wide[order(as.integer(rownames(wide))), ]
cat(sprintf("ChickWeight: %d chicks x %d times, %d missing weights (dropouts)\n\n",
            nrow(wide), ncol(wide), sum(is.na(wide))))

closest <- function(d) {
  diag(d) <- NA
  k <- which(d == min(d, na.rm = TRUE), arr.ind = TRUE)[1, ]
  list(a = rownames(d)[k[1]], b = colnames(d)[k[2]], value = d[k[1], k[2]])
}
report <- function(label, d) {
  c <- closest(d)
  off <- d[upper.tri(d)]
  cat(sprintf("  %-34s closest chicks %3s & %-3s at %9.4f   median %9.4f%s\n", label, c$a,
              c$b, c$value, median(off, na.rm = TRUE),
              if (anyNA(off)) sprintf("   (%d pairs NA)", sum(is.na(off))) else ""))
}

cat("Pointwise distances (NA pairs left out, sums scaled to 12 times):\n")
methods <- c(euclidean = 2, manhattan = 1, maximum = Inf, canberra = -1, "minkowski p=3" = 3)
for (m in names(methods)) report(m, q_matrix(wide, q_distance, power = methods[[m]]))
above <- sweep(wide, 2, apply(wide, 2, median, na.rm = TRUE), ">") * 1
report("binary (above the day's median)", q_matrix(above, q_distance, power = -2))

# Frechet and DTW compare the observed series, whatever their lengths.
series <- lapply(seq_len(nrow(wide)), function(i) wide[i, !is.na(wide[i, ])])
names(series) <- rownames(wide)
cat(sprintf("\nCoupling distances on the observed series (lengths %s):\n",
            paste(sort(unique(lengths(series))), collapse = ", ")))
results <- list()
for (maxMode in c(TRUE, FALSE)) for (valuesOnly in c(TRUE, FALSE)) {
  label <- sprintf("%s, %s", if (maxMode) "Frechet" else "DTW",
                   if (valuesOnly) "values" else "time and value")
  d <- q_matrix(series, q_distFrechet, maxMode = maxMode, valuesOnly = valuesOnly)
  results[[label]] <- closest(d)
  report(label, d)
}

best <- results[["DTW, values"]]
p <- q_pathFrechet(series[[best$a]], series[[best$b]], maxMode = FALSE, valuesOnly = TRUE)
cat(sprintf("\nDTW coupling of chicks %s and %s (distance %g), day: weight ~ day: weight\n",
            best$a, best$b, p$distance))
times <- as.numeric(colnames(wide))
for (k in seq_len(nrow(p$coupling))) {
  i <- p$coupling[k, "P"]; j <- p$coupling[k, "Q"]
  cat(sprintf("  day %2g: %3g g  ~  day %2g: %3g g\n", times[i], series[[best$a]][i],
              times[j], series[[best$b]][j]))
}
