#!/usr/bin/env bash
# Unpacks Debian's arm64 R into a sysroot for the cross build and qemu-user:
# r-base-core, GoogleTest and libc, then every shared library that libR and
# the base packages' modules need, until none is missing. A library's package
# is the one that holds it on this (amd64) machine, where R is installed.
# apt reads the system's sources into lists of its own for arm64, so nothing
# of the system changes and no root is needed.
#   scripts/arm64-sysroot.sh SYSROOT
set -euo pipefail

sysroot=$(realpath -m "$1")
[ -f "$sysroot/.complete" ] && exit 0
debs=$sysroot.debs
rm -rf "$sysroot" "$debs"
mkdir -p "$sysroot" "$debs/lists/partial" "$debs/cache/archives/partial"
touch "$debs/status"
apt_arm64() {
  apt-get -qq -o APT::Architecture=arm64 -o APT::Architectures::=arm64 \
    -o Dir::State::Lists="$debs/lists" -o Dir::State::status="$debs/status" \
    -o Dir::Cache="$debs/cache" -o Debug::NoLocking=1 "$@" 2>&1 |
    grep -v '^W: Download is performed unsandboxed' || true
}
apt_arm64 update

unpack() {
  (cd "$debs" && apt_arm64 download "$@")
  for p in "$@"; do
    deb=$(ls "$debs"/"${p}"_*_arm64.deb 2>/dev/null | head -1)
    [ -n "$deb" ] || { echo "arm64-sysroot: could not download $p:arm64" >&2; exit 1; }
    dpkg -x "$deb" "$sysroot"
  done
}

libdirs=(lib/aarch64-linux-gnu usr/lib/aarch64-linux-gnu usr/lib/R/lib)
found() { for d in "${libdirs[@]}"; do [ -e "$sysroot/$d/$1" ] && return 0; done; return 1; }

# What R needs to start and run the tests: libR, LAPACK and the default
# packages' modules (not X11, Tcl/Tk or cairo).
elves() {
  find "$sysroot/usr/lib/R/lib" "$sysroot/usr/lib/R/modules/lapack.so" \
    "$sysroot/usr/lib/R/library"/{base,methods,utils,grDevices,graphics,stats,tools}/libs \
    -name '*.so*' ! -name cairo.so -type f 2>/dev/null || true
  find "$sysroot"/{lib,usr/lib}/aarch64-linux-gnu -maxdepth 2 -name '*.so*' -type f ! -path '*/gconv/*' 2>/dev/null || true
}

unpack r-base-core libgtest-dev libc6
for round in 1 2 3 4 5 6 7 8; do
  # Alternatives that dpkg would have made: libblas.so.3 and liblapack.so.3
  # live in subdirectories.
  for lib in libblas.so.3 liblapack.so.3; do
    found "$lib" && continue
    hit=$(find "$sysroot/usr/lib/aarch64-linux-gnu" -name "$lib" | head -1)
    [ -n "$hit" ] && ln -sfr "$hit" "$sysroot/usr/lib/aarch64-linux-gnu/$lib"
  done
  missing=$(elves | { xargs -r readelf -d 2>/dev/null || true; } | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
    sort -u | while read -r so; do found "$so" || echo "$so"; done)
  [ -z "$missing" ] && break
  packages=$(for so in $missing; do
    { dpkg -S "*/$so" 2>/dev/null || true; } | grep -v -- '-cross:' | head -1 | cut -d: -f1
  done | sort -u)
  [ -n "$packages" ] || { echo "arm64-sysroot: no package for:" $missing >&2; exit 1; }
  unpack $packages
done
[ -z "$missing" ] || { echo "arm64-sysroot: still missing:" $missing >&2; exit 1; }

# R's configuration, as the package's install script would set it up; then
# absolute links (R_HOME/etc into /etc/R, the loader's) would leave the
# sysroot: point them inside it.
cp "$sysroot/usr/lib/R/etc/Renviron.ucf" "$sysroot/etc/R/Renviron"
find "$sysroot" -type l -lname '/*' | while read -r link; do
  target=$(readlink "$link")
  if [ -e "$sysroot$target" ]; then ln -sfnr "$sysroot$target" "$link"; fi
done
# Links into packages not unpacked (documentation, sources) lead nowhere, and
# copying the tree, as R CMD build does, fails on them.
find "$sysroot" -xtype l -delete
rm -rf "$debs"
touch "$sysroot/.complete"
