#!/bin/sh
# Fused multiply-adds in the module: only the square roots' exact residual
# (sqrtRoots and sqrtRootsAvx512, and sqrtRootsTakePow and
# sqrtRootsAvx512TakePow, their decisions as the tests see them) may hold one; anywhere else it would change results in the last bit. Lists each function of the disassembly that holds an x86 FMA.
module="$1"
objdump -f "$module" | grep -q 'x86-64' || { echo "not x86-64: nothing to check"; exit 0; }
holders=$(objdump -d --no-show-raw-insn "$module" | awk '
  /^[0-9a-f]+ <.*>:$/ { name = $2 }
  /\tvfn?m(add|sub)/ { print name }' | sort -u)
for h in $holders; do
  case "$h" in
    '<_ZN7quorvel7frechet9sqrtRootsEPdm>:' | '<_ZN7quorvel7frechet16sqrtRootsTakePowEPKd>:') ;;
    '<_ZN7quorvel7frechet15sqrtRootsAvx512EPdm>:' | '<_ZN7quorvel7frechet22sqrtRootsAvx512TakePowEPKd>:') ;;
    *) echo "fused multiply-add in $h"; fail=1 ;;
  esac
done
[ -z "$fail" ] || exit 1
echo "fused multiply-adds only in: ${holders:-(none)}"
