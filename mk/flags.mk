# The flag guard: g++ refuses what would reorder or approximate the
# arithmetic; clang keeps it exact under the same flags (its pragmas in
# src/exact_fp.h), shown by the exactness tests on such a build, with
# contraction allowed as well.
UNSAFE_BUILD ?= build-clang-unsafe
UNSAFE_FLAGS := -funsafe-math-optimizations -fassociative-math -freciprocal-math \
  -fno-signed-zeros -fno-trapping-math -fapprox-func

.PHONY: test-flag-guard

test-flag-guard: test-deps
	scripts/check-flag-guard.sh
	$(call exactness_run,$(UNSAFE_BUILD),-DCMAKE_BUILD_TYPE=Release -DQUORVEL_NATIVE=ON \
	  -DCMAKE_CXX_FLAGS="$(UNSAFE_FLAGS)",CXX=clang++)
