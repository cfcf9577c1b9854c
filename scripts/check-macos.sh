#!/usr/bin/env bash
# Compiles every source of the module with clang for Apple's targets, as R's
# macOS build does (-std=gnu++17 -O2 -Wall, R's headers), warnings as errors,
# and checks the objects: Mach-O for the target's CPU, no FMA instruction.
# Apple's SDK is not here: LLVM's libc++ and Debian's C headers for the same
# CPU stand in for it, so this checks the module's own code (the target's
# predefined macros, instruction sets and pragmas), not the SDK.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-macos}
cppflags=$(R CMD config --cppflags)
objdump=$(command -v llvm-objdump || command -v llvm-objdump-14)
fail=0
for target in arm64-apple-macos11 x86_64-apple-macos10.13; do
  case $target in
    arm64-*) clib=(-isystem /usr/aarch64-linux-gnu/include) fma='\sf(n)?m(add|sub|la|ls)\s' ;;
    x86_64-*) clib=(-isystem /usr/include/x86_64-linux-gnu -isystem /usr/include)
      fma='\sv?f(n)?m(add|sub)[0-9a-z]*\s' ;;
  esac
  # Apple's clang takes __nonnull as a nullability keyword; glibc's headers
  # define it as an attribute macro.
  flags=(--target=$target -std=gnu++17 -stdlib=libc++ -nostdlibinc
    -isystem /usr/lib/llvm-14/include/c++/v1 "${clib[@]}" -U__nonnull $cppflags
    -O2 -Wall -Werror -fPIC)
  mkdir -p "$out/$target"
  for source in $(find src -name '*.cpp' | sort); do
    object=$out/$target/$(basename "$source" .cpp).o
    clang++ "${flags[@]}" -fsyntax-only "$source" || { fail=1; continue; }
    if [[ $target = arm64-* ]] && grep -q '<arm_neon.h>' "$source"; then
      # NEON's intrinsics are declared on the SDK's 64-bit integers (long
      # long); glibc's, standing in for it, are long, and clang 14 crashes
      # generating code on them. Its code is generated for arm64 Linux.
      clang++ --target=aarch64-linux-gnu "${flags[@]:1}" -Wno-unused-command-line-argument \
        -c "$source" -o "$object" || { fail=1; continue; }
    else
      clang++ "${flags[@]}" -c "$source" -o "$object" || { fail=1; continue; }
      format=$($objdump -a "$object" | sed -n 's/.*file format //p')
      case $target:$format in
        arm64-*:mach-o\ arm64 | x86_64-*:mach-o\ 64-bit\ x86-64) ;;
        *) echo "$object: $format"; fail=1 ;;
      esac
    fi
    if $objdump -d "$object" | grep -qE "$fma"; then echo "$object: FMA instruction"; fail=1; fi
  done
  [ $fail = 0 ] && echo "$target: every source compiles, no FMA"
done
exit $fail
