# The README's pictures, as its quick start makes them: the ChickWeight curves
# coloured by DTW cluster and one coupling. Written to man/figures/ (or the
# folder given), where the README links them.
library(quorvel)
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args)) args[1] else file.path("man", "figures")
dir.create(out, showWarnings = FALSE, recursive = TRUE)
figure <- function(name, draw) {
  grDevices::png(file.path(out, name), width = 800, height = 500, res = 110)
  draw()
  invisible(grDevices::dev.off())
}

d <- qdist(weight ~ Time | Chick, data = ChickWeight, method = "dtw")
cluster <- cutree(hclust(d, method = "average"), k = 4)
palette <- c("#1b6ca8", "#d1495b", "#66a182", "#edae49")
figure("README-clusters.png", function() {
  plot(NULL, xlim = c(0, 21), ylim = range(ChickWeight$weight), xlab = "day",
       ylab = "weight (g)", main = "ChickWeight's growth curves by DTW cluster", las = 1)
  for (s in split(ChickWeight, ChickWeight$Chick))
    lines(s$Time, s$weight, col = palette[cluster[[as.character(s$Chick[1])]]])
  legend("topleft", legend = paste("cluster", 1:4), col = palette, lty = 1, bty = "n")
})

cp <- coupling(weight ~ Time | Chick, data = ChickWeight, subjects = c("1", "20"))
figure("README-coupling.png", function() plot(cp, las = 1))
cat("written:", file.path(out, c("README-clusters.png", "README-coupling.png")), sep = "\n  ")
