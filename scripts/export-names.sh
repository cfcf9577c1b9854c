#!/usr/bin/env bash
# Prints the names the module exports, sorted and each followed by a space, as
# the export checks compare them. The ELF version script is the one list of
# them; quorvel-win.def repeats it for R's Windows build, and the DLL check
# compares the DLL's exports with this list.
set -euo pipefail
sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$(dirname "$0")/../src/exports/quorvel.map" |
  sort | tr '\n' ' '
