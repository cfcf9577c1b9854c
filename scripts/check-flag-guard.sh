#!/usr/bin/env bash
# g++ must refuse every flag that would reorder sums, turn divisions into
# reciprocal products or lose signed zeros: each flag on one source, and the
# umbrella flag on every source (each includes the guard first).
set -uo pipefail
cd "$(dirname "$0")/.."
cppflags=$(R CMD config --cppflags)
guard='quorvel needs sums in the order written'
fail=0
refuses() {  # refuses FLAGS SOURCE
  local out
  if out=$(g++ -std=gnu++17 $cppflags $1 -fsyntax-only "$2" 2>&1); then
    echo "g++ $1 compiles $2: the guard let it through"; fail=1
  elif ! grep -q "$guard" <<<"$out"; then
    echo "g++ $1 fails on $2 for another reason:"; echo "$out" | head -5; fail=1
  fi
}
for flags in -funsafe-math-optimizations "-fassociative-math -fno-signed-zeros -fno-trapping-math" \
  -freciprocal-math -fno-signed-zeros; do
  refuses "$flags" src/distance.cpp
done
for source in $(find src -name '*.cpp' | sort); do
  refuses -funsafe-math-optimizations "$source"
done
[ $fail = 0 ] && echo "g++ refuses -funsafe-math-optimizations, -fassociative-math, -freciprocal-math, -fno-signed-zeros"
exit $fail
