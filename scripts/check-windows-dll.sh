#!/usr/bin/env bash
# Checks quorvel.dll and its objects in the directory given: exactly the
# three exports; only R.dll and the system's own DLLs imported; no FMA
# instruction; nothing of ours that prints, throws, aborts, starts threads or
# runs at load.
set -euo pipefail
dir=$1
objdump=x86_64-w64-mingw32-objdump
nm=x86_64-w64-mingw32-nm
dll=$dir/quorvel.dll
mapfile -t objects < <(find "$dir" -name '*.o' | sort)
fail=0

exports=$($objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  awk '/^\t\[/ {print $NF}' | sort | tr '\n' ' ')
echo "Windows DLL exports: $exports"
[ "$exports" = "$("$(dirname "$0")"/export-names.sh)" ] || { echo "expected exactly the three entry points"; fail=1; }

dlls=$($objdump -p "$dll" | awk '/DLL Name:/ {print $3}' | sort | tr '\n' ' ')
echo "Windows DLL imports from: $dlls"
[ "$dlls" = "KERNEL32.dll R.dll msvcrt.dll " ] || { echo "unexpected DLL dependency"; fail=1; }

fma=$($objdump -d "$dll" | grep -cE '\sv?f(n)?m(add|sub)[0-9a-z]*\s' || true)
echo "FMA instructions: $fma"
[ "$fma" = 0 ] || fail=1

# The C runtime's start-up code in the DLL imports abort and fwrite for its
# own errors, so calls are checked in our objects.
forbidden='^(_Znwy|_Znay|__cxa_throw|__cxa_allocate_exception|__cxa_atexit|atexit|abort|exit|_exit|printf|fprintf|vfprintf|puts|fputs|fwrite|putchar|__mingw_printf|__mingw_vfprintf|Rprintf|REprintf|Rf_error|Rf_warning|pthread_create|_beginthreadex|CreateThread|_assert|__assert_func)$'
called=$($nm -u "${objects[@]}" | awk 'NF == 2 {print $2}' | sed 's/^__imp_//' | sort -u)
bad=$(grep -E "$forbidden" <<<"$called" || true)
[ -z "$bad" ] || { echo "objects call:" $bad; fail=1; }
ctors=$($objdump -h "${objects[@]}" | grep -cE '\.ctors|\.init_array|\.CRT\$XC' || true)
[ "$ctors" = 0 ] || { echo "objects hold static constructors"; fail=1; }
exit $fail
