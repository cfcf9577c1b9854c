# ChickWeight, as a user of quorvel studies it: 50 chicks weighed every second
# day for 21 days, five of them dropouts. Distances of every method, clusters
# with DTW and Fréchet against the diets, DTW k-medoids, and one coupling;
# the plots go to PNG files in the folder given on the command line.
library(quorvel)
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args)) args[1] else "demo-output"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
written <- character()
png_file <- function(name, width = 900, height = 600) {
  path <- file.path(out, name)
  grDevices::png(path, width = width, height = height, res = 110)
  written <<- c(written, path)
}

diet <- tapply(ChickWeight$Diet, ChickWeight$Chick, function(d) as.character(d[1]))
n_obs <- table(ChickWeight$Chick)
cat(sprintf("ChickWeight: %d chicks on 4 diets, weighed up to %d times (%d chicks dropped out)\n\n",
            length(n_obs), max(n_obs), sum(n_obs < max(n_obs))))

# The closest pair of each matrix; ties are said as ties.
closest <- function(d) {
  m <- as.matrix(d)
  m[upper.tri(m, diag = TRUE)] <- NA
  best <- min(m, na.rm = TRUE)
  at <- which(m == best, arr.ind = TRUE)
  pairs <- sprintf("%s & %s", rownames(m)[at[, 1]], colnames(m)[at[, 2]])
  if (length(pairs) > 1) sprintf("tie of %d pairs (%s)", length(pairs),
                                 paste(head(pairs, 3), collapse = ", "))
  else pairs
}

methods <- list(euclidean = "g", manhattan = "g", maximum = "g", canberra = "no unit",
                frechet = "g", dtw = "g")
cat(sprintf("%-10s %-10s %10s  %s\n", "method", "unit", "median", "closest chicks"))
d <- list()
for (m in names(methods)) {
  d[[m]] <- qdist(weight ~ Time | Chick, data = ChickWeight, method = m)
  cat(sprintf("%-10s %-10s %10.4g  %s\n", m, methods[[m]], median(d[[m]]), closest(d[[m]])))
}

# Each method's clusters get the same colour and number in its dendrogram and
# in its plot of the curves.
palette <- c("#1b6ca8", "#d1495b", "#66a182", "#edae49")
title <- c(dtw = "Dynamic time warping", frechet = "Discrete Fr\u00e9chet distance")

plot_dendrogram <- function(tree, g, main) {
  plot(tree, main = main, xlab = "chick", sub = "", ylab = "height", cex = 0.7, las = 1)
  shown <- unique(g[tree$order])  # the clusters from left to right
  rect.hclust(tree, k = length(shown), border = palette[shown])
  sizes <- table(g)[shown]
  mtext(paste("cluster", shown), side = 3, at = cumsum(sizes) - (sizes - 1) / 2,
        col = palette[shown], font = 2, line = 0, cex = 0.8)
}

plot_curves <- function(g, main) {
  plot(NULL, xlim = c(0, 21), ylim = range(ChickWeight$weight), xlab = "day",
       ylab = "weight (g)", main = main, las = 1)
  for (s in split(ChickWeight, ChickWeight$Chick))
    lines(s$Time, s$weight, col = palette[g[[as.character(s$Chick[1])]]])
  legend("topleft", legend = paste("cluster", seq_along(palette)), col = palette, lty = 1,
         bty = "n")
}

cat("\nClusters (average linkage, k = 4) against the diets:\n")
groups <- list()
for (m in c("dtw", "frechet")) {
  hc <- hclust(d[[m]], method = "average")
  groups[[m]] <- cutree(hc, k = 4)
  png_file(sprintf("dendrogram-%s.png", m), width = 1200)
  plot_dendrogram(hc, groups[[m]], sprintf("ChickWeight: %s, average linkage", title[[m]]))
  invisible(dev.off())
  png_file(sprintf("curves-by-%s-cluster.png", m))
  plot_curves(groups[[m]], sprintf("Growth curves by cluster (%s)", title[[m]]))
  invisible(dev.off())
  tab <- table(groups[[m]], diet[names(groups[[m]])])
  cat(sprintf("  %s: cluster sizes %s; diets in each cluster (1/2/3/4): %s\n", title[[m]],
              paste(rowSums(tab), collapse = ", "),
              paste(apply(tab, 1, paste, collapse = "/"), collapse = "  ")))
}

cp <- coupling(weight ~ Time | Chick, data = ChickWeight, subjects = c("1", "20"))
png_file("coupling-dtw-1-20.png")
plot(cp, xlab = "day", ylab = "weight (g)", las = 1)
invisible(dev.off())
cat(sprintf("\nDTW coupling of chicks 1 and 20: %g g over %d coupled pairs of days\n",
            cp$distance, length(cp$index1)))

set.seed(1)
km <- qmedoids(weight ~ Time | Chick, data = ChickWeight, k = 4, method = "dtw")
png_file("medoids-dtw.png", width = 1000)
plot(km)
invisible(dev.off())
cat(sprintf("\nDTW k-medoids (k = 4): medoid chicks %s, mean distance to the medoid %.4g g\n",
            paste(km$medoids, collapse = ", "), km$objective))
tab <- table(factor(km$medoids[km$clustering], levels = km$medoids), diet[names(km$clustering)])
cat(sprintf("  diets in each medoid's cluster (1/2/3/4): %s\n",
            paste(rownames(tab), apply(tab, 1, paste, collapse = "/"), sep = ": ", collapse = "  ")))

cat("\nPlots written:\n")
cat(paste0("  ", written, "\n"), sep = "")
