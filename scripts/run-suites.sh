#!/usr/bin/env bash
# Runs each test suite (a make target) with its output in LOGDIR/SUITE.log,
# prints one line a suite with what it checked and what it left out, and
# ends with the count of the whole run: "N passed, N failed". Suites after
# --skip REASON are not run, and say why.
#   scripts/run-suites.sh LOGDIR SUITE... [--skip REASON SUITE...]   (MAKE from the environment)
set -uo pipefail
logs=$1
shift
mkdir -p "$logs"
make=${MAKE:-make}
passed=0 failed=0 skip_reason=
start_all=$SECONDS

# What a suite's log says it checked: ctest's and testthat's totals, R CMD
# check's status, the R-level scripts' counts, the module and DLL checks;
# then what it left out.
summary() {
  grep -hE '^[0-9]+% tests passed|^\[ FAIL|^Status:|exports[: ]|: every source compiles|^g\+\+ refuses|^arm64 build|^(distance|frechet): [0-9]+ passed|^ *Slurm ran|^Slurm test skipped|^format: |^interrupt' "$1" |
    sed 's/^/    /'
  awk '/^left out:/ { on = 1; print; next } on && /^  [^ ]/ { print; next } { on = 0 }' "$1" |
    sed 's/^/    /'
}

for suite in "$@"; do
  if [ "$suite" = --skip ]; then skip_reason=unset; continue; fi
  if [ "$skip_reason" = unset ]; then skip_reason=$suite; continue; fi
  if [ -n "$skip_reason" ]; then echo "$suite: skipped ($skip_reason)"; continue; fi
  log=$logs/$suite.log
  start=$SECONDS
  printf '%s: running (log: %s)\n' "$suite" "$log"
  if $make --no-print-directory "$suite" >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "$suite: passed in $((SECONDS - start)) s"
    summary "$log"
  else
    failed=$((failed + 1))
    echo "$suite: FAILED after $((SECONDS - start)) s; the end of $log:"
    tail -n 40 "$log" | sed 's/^/    /'
  fi
done
elapsed=$((SECONDS - start_all))
echo "total $((elapsed / 60)) min $((elapsed % 60)) s; logs in $logs"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
