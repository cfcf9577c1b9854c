#' quorvel: distances between trajectories and their couplings
#'
#' Distances between trajectories (a subject's measurements at equally
#' spaced times, with missing values), computed by an exact native module:
#' six pointwise methods with their missing-value rules, and the discrete
#' Fréchet distance and dynamic time warping between trajectories of any
#' lengths, with one optimal coupling.
#'
#' - [qdist()]: all pairwise distances of a set of trajectories as a
#'   `"dist"` object (for [stats::hclust()]), or the distances between two
#'   sets; parallel through the future framework.
#' - [qmedoids()]: k-medoids clustering, PAM on the whole `"dist"` where it
#'   fits in memory, and beyond that PAM on samples with every subject
#'   compared with the medoids alone (10^6 subjects in minutes).
#' - [coupling()]: one optimal coupling of two trajectories, with `print`
#'   and `plot` methods.
#' - With the proxy package installed, `proxy::dist(x, method = "Frechet")`
#'   and `method = "DTW"` use this package (see [qdist_proxy]).
#'
#' @useDynLib quorvel, .registration = FALSE, C_distance = distance, C_distFrechet = distFrechet, C_pathFrechet = pathFrechet
#' @keywords internal
"_PACKAGE"
