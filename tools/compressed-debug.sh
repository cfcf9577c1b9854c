# Prints the linker flag that compresses debug information, where R's link
# command for the module (the arguments) takes it without a message for a
# shared object with debug information: GNU ld, gold and lld do; Apple's
# linker does not, and keeps debug information out of the module anyway.
# Makevars runs it at the module's link. POSIX sh.
flag=-Wl,--compress-debug-sections=zlib
dir=$(mktemp -d 2>/dev/null) || exit 0
trap 'rm -rf "$dir"' EXIT
printf 'extern "C" int quorvel_probe(int x) { return x + 1; }\n' >"$dir/probe.cpp"
if "$@" -g -fPIC -o "$dir/probe.so" "$dir/probe.cpp" "$flag" >"$dir/log" 2>&1 &&
  test ! -s "$dir/log"; then
  echo "$flag"
fi
