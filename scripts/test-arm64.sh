#!/usr/bin/env bash
# The module and its exactness tests cross-built for aarch64 and run under
# qemu-user against Debian's arm64 R: once as CMake builds it by default, once
# with contraction allowed for a real arm64 CPU. Checks that the module holds
# no fused multiply-add and exports exactly the three entry points, and runs
# the R-level tests in the arm64 R.
#   scripts/test-arm64.sh SYSROOT BUILD CONTRACT_BUILD   (JOBS from the environment)
set -euo pipefail

sysroot=$(realpath -m "$1")
builds=("$2" "$3")
jobs=${JOBS:-3}
scripts/arm64-sysroot.sh "$sysroot"

r_home=$sysroot/usr/lib/R
multiarch=$sysroot/usr/lib/aarch64-linux-gnu
native_tests='test_(host|distance|frechet|kernels|module)$'
echo "arm64 under qemu: the exactness tests, test_module and the R-level tests"
echo "left out: test_limits (qemu-user accepts setrlimit(RLIMIT_AS) but does not enforce it, and"
echo "  its large grids take minutes under emulation); test_roots (the sqrt shortcut it checks"
echo "  is built for x86-64 with AVX2 and FMA only: arm64 takes pow a cell); speed (emulated)"

rscript() {
  R_HOME=$r_home qemu-aarch64 -L "$sysroot" -E LD_LIBRARY_PATH="$r_home/lib" \
    "$r_home/bin/exec/R" --vanilla --no-echo --file="$1" --args "${@:2}"
}

configure() {
  local build=$1
  shift
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
    -DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++ \
    -DCMAKE_FIND_ROOT_PATH="$sysroot" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
    -DR_HOME="$r_home" -DR_INCLUDE_DIR="$sysroot/usr/share/R/include" \
    -DR_LIBRARY="$r_home/lib/libR.so" \
    -DCMAKE_EXE_LINKER_FLAGS="-Wl,-rpath-link,$multiarch:$sysroot/lib/aarch64-linux-gnu:$r_home/lib" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-aarch64;-L;$sysroot" "$@" >/dev/null
}

configure "${builds[0]}"
configure "${builds[1]}" -DQUORVEL_NATIVE=ON -DQUORVEL_NATIVE_CPU=-mcpu=neoverse-n1

fma='\s(fn?madd|fn?msub|fmla|fmls|fmlal2?|fmlsl2?)\s'
for build in "${builds[@]}"; do
  echo "arm64 build $build:"
  env -u MAKEFLAGS -u MAKELEVEL cmake --build "$build" -j "$jobs" \
    --target quorvel test_host test_distance test_frechet test_kernels test_module
  module=$build/quorvel.so
  if aarch64-linux-gnu-objdump -d "$module" | grep -qE "$fma"; then
    echo "FAIL: fused multiply-add in $module:"
    aarch64-linux-gnu-objdump -d "$module" | grep -E "$fma" | head
    exit 1
  fi
  exports=$(aarch64-linux-gnu-nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
  test "$exports" = "$(scripts/export-names.sh)" ||
    { echo "FAIL: $module exports $exports"; exit 1; }
  echo "$module: no FMA instruction; exports $exports"
  (cd "$build" && R_HOME=$r_home ctest --output-on-failure -j "$jobs" -R "$native_tests")
  for script in distance frechet; do
    rscript "tests/native/R/test_$script.R" "$(realpath "$module")"
  done
done
