# make demo   build the module and run the ChickWeight demo in R
# make test   unit, R-level and exactness tests, the arm64 run under qemu, then R CMD check
# make bench  Google Benchmark suites and the R-level benchmark
# Each installs what is missing first (apt-get when root).

SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
NATIVE_BUILD ?= build-native
CLANG_BUILD ?= build-clang
SANITIZE_BUILD ?= build-sanitize
CMAKE_FLAGS ?=
DEB_PACKAGES := r-base-core r-base-dev cmake g++ make binutils libgtest-dev libbenchmark-dev
PKG_VERSION := $(shell sed -n 's/^Version: //p' DESCRIPTION)

.PHONY: all deps build demo test test-unit test-native test-clang test-sanitize check bench clean

all: build

deps:
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null; then \
	    echo "installing:" $$missing; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
	      apt-get install -y -qq --no-install-recommends $$missing >/dev/null || exit 1; \
	  else \
	    echo "missing packages; run: sudo apt-get install" $$missing; exit 1; \
	  fi; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

demo: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target quorvel
	Rscript --vanilla examples/demo.R $(BUILD)/quorvel.so

test: test-unit test-native test-clang test-sanitize test-arm64 check

test-unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit tests that pin every result bit; the builds below run them again.
EXACTNESS_TESTS := test_(host|distance|frechet|kernels)

# The same exactness tests on a build that allows FMA contraction and the
# newest instructions of this CPU: the sources alone must keep every bit.
test-native: deps
	cmake -S . -B $(NATIVE_BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVEL_NATIVE=ON >/dev/null
	cmake --build $(NATIVE_BUILD) -j $(JOBS)
	cd $(NATIVE_BUILD) && ctest --output-on-failure -j $(JOBS) -R '$(EXACTNESS_TESTS)'

# clang ignores the contraction pragmas under an explicit -ffp-contract=fast:
# the same exactness tests on such a build (where clang is installed).
test-clang: deps
	@if command -v clang++ >/dev/null; then \
	  CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVEL_NATIVE=ON >/dev/null && \
	  cmake --build $(CLANG_BUILD) -j $(JOBS) && \
	  cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) -R '$(EXACTNESS_TESTS)'; \
	else echo "clang++ not installed: skipping the clang build (apt-get install clang)"; fi

# AddressSanitizer and UndefinedBehaviorSanitizer over the unit tests: no read
# or write outside the arrays, no undefined arithmetic. (R's own allocations
# are not ours to check for leaks.)
SANITIZE := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$(SANITIZE)" >/dev/null
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=0 \
	  ctest --output-on-failure -j $(JOBS) -R '$(EXACTNESS_TESTS)'

# R's own toolchain builds and checks the same module, which must give the
# bits of the CMake build.
check: build
	rm -rf $(BUILD)/rcheck && mkdir -p $(BUILD)/rcheck
	cd $(BUILD)/rcheck && R CMD build --no-build-vignettes $(CURDIR) >/dev/null
	cd $(BUILD)/rcheck && _R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual \
	  quorvel_$(PKG_VERSION).tar.gz > check.log 2>&1; status=$$?; \
	  grep -E '^(\* checking|Status)' check.log | grep -vE '\.\.\. OK$$' ; \
	  if [ $$status -ne 0 ] || grep -qE '(WARNING|ERROR)' check.log; then \
	    cat check.log; exit 1; fi
	@exports=$$(nm -D --defined-only $(BUILD)/rcheck/quorvel.Rcheck/quorvel/libs/quorvel.so \
	  | awk '{print $$3}' | sort | tr '\n' ' '); echo "R build exports: $$exports"; \
	  test "$$exports" = "distFrechet distance pathFrechet "
	Rscript --vanilla tests/native/R/test_builds_agree.R $(BUILD)/quorvel.so \
	  $(BUILD)/rcheck/quorvel.Rcheck/quorvel/libs/quorvel.so

bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bench/bench_quorvel --benchmark_min_time=0.2 --benchmark_repetitions=5 \
	  --benchmark_report_aggregates_only=true
	Rscript --vanilla bench/bench.R $(BUILD)/quorvel.so

clean:
	rm -rf $(BUILD) $(NATIVE_BUILD) $(CLANG_BUILD) $(SANITIZE_BUILD)

include mk/arm64.mk
