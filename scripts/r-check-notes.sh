#!/usr/bin/env bash
# Prints each NOTE of an R CMD check log that an offline machine does not
# explain, and exits 1 if there is one. A NOTE runs from its "... NOTE" line
# to the next "* " line.
set -euo pipefail
log=$1
offline='unable to verify current time|unable to access index|cannot open URL'
awk -v offline="$offline" '
  function flush() { if (note != "" && note !~ offline) { print note; bad = 1 } note = "" }
  /^\* / { flush() }
  /\.\.\. NOTE$/ { note = $0; next }
  note != "" { note = note "\n" $0 }
  END { flush(); exit bad }
' "$log"
