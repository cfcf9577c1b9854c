#!/usr/bin/env bash
# Prints each NOTE of an R CMD check --as-cran log that cran-comments.md does
# not explain, and exits 1 if there is one. A NOTE runs from its "... NOTE"
# line to the next "* " line (curly quotes matched as any bytes); it is explained when every line of it is one
# of the explained lines for its check, so a new finding inside an explained
# check (say, a call of abort() beside the missing registration) still fails.
#   The explained NOTEs:
#   compiled code: no R_registerRoutines / R_useDynamicSymbols (the module
#     exports its three entry points and nothing else, no registration routine)
#   CRAN incoming feasibility: a new submission's maintainer line
#   future file timestamps: an offline machine cannot read the time
set -euo pipefail
log=$1
awk '
  function explained(check, line) {
    if (line ~ /^[[:space:]]*$/) return 1
    if (check ~ /checking compiled code/)
      return line ~ /^File [^ ]*quorvel\/libs\/quorvel\.(so|dll)[^ ]*:$/ ||
        line ~ /^  Found no calls to: [^ ]*R_registerRoutines[^ ]*, [^ ]*R_useDynamicSymbols[^ ]*$/ ||
        line ~ /^It is good practice to register native routines and to disable symbol$/ ||
        line ~ /^search\.$/ ||
        line ~ /^See [^ ]*Writing portable packages[^ ]* in the [^ ]*Writing R Extensions[^ ]* manual\.$/
    if (check ~ /checking CRAN incoming feasibility/)
      return line ~ /^Maintainer: / || line ~ /^New submission$/
    if (check ~ /checking for future file timestamps/)
      return line ~ /^unable to verify current time$/
    return 0
  }
  function flush() {
    if (note != "" && unexplained) { print note; bad = 1 }
    note = ""; unexplained = 0
  }
  /^\* / { flush() }
  /\.\.\. NOTE$/ {
    note = $0; check = $0
    unexplained = check !~ /checking (compiled code|CRAN incoming feasibility|for future file timestamps)/
    next
  }
  note != "" { note = note "\n" $0; if (!explained(check, $0)) unexplained = 1 }
  END { flush(); exit bad }
' "$log"
