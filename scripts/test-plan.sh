#!/usr/bin/env bash
# What make test will do, install and take, printed before it installs:
#   CROSS=yes|no scripts/test-plan.sh "BUILD_PACKAGES" "CLANG_PACKAGES" "CROSS_PACKAGES"
# The sizes and times were measured on a fresh Debian 12 machine.
set -euo pipefail
missing() {
  local p out=
  for p in $1; do dpkg -s "$p" >/dev/null 2>&1 || out="$out $p"; done
  echo "${out:- none}"
}
cross=${CROSS:-yes}
cat <<TEXT
make test runs every suite below, each logged under build/test-logs, and ends with the count.
  here:  native unit tests (GoogleTest, an embedded R); the exactness tests again on builds
         that allow FMA, with clang, with sanitizers and with clang's unsafe-math flags;
         R CMD check --as-cran of the built tarball (R tests, examples, vignette);
         a single-node Slurm and munge on private ports of this host (as root), with qdist
         on future.batchtools' Slurm plan and on plan(cluster) against the sequential bits;
         the C++ sources' layout against .clang-format
TEXT
if [ "$cross" = no ]; then
  echo "  cross-platform suites: left out (CROSS=no)"
else
  cat <<TEXT
  cross-platform (make test CROSS=no leaves them out): arm64 Linux under qemu-user against
         Debian's arm64 R, Windows (the DLL as R builds it, tests under wine), macOS compiles
TEXT
fi
cat <<TEXT
It installs what is missing with apt-get (as root; otherwise it prints the command):
  build and R, about 1 GB:                       missing:$(missing "$1")
  clang and clang-format, Slurm, about 300 MB:   missing:$(missing "$2")
TEXT
if [ "$cross" != no ]; then
  cat <<TEXT
  cross toolchains, wine, qemu, about 1.5 GB:    missing:$(missing "$3")
  and at its first run wine makes a prefix of about 700 MB in /tmp; arm64's sysroot and the
  builds take about 400 MB in this tree (make clean removes both)
TEXT
fi
cat <<TEXT
Time on a fresh machine with 4 cores, installs included: about 8 minutes (CROSS=no: about 4).
The R part alone: make check (a minute or two).
TEXT
