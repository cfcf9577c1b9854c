# make demo   install the package and run the ChickWeight analysis, writing PNG plots
# make quick  the CMake build and its exactness tests, then the R tests on the
#             installed package: the loop while working (under 3 minutes on 2 cores)
# make test   every test suite (scripts/run-suites.sh), CROSS=no without the cross-platform ones
# make format the C++ sources rewritten as .clang-format lays them out
# make check  R CMD check --as-cran of the built tarball alone
# make figures  the README's pictures in man/figures/
# make bench  Google Benchmark suites (R's build of the module beside CMake's) and the
#             R-level benchmarks (qdist; qmedoids at 10^5 and 10^6 subjects)
# Each installs what is missing first (apt-get when root).

SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
NATIVE_BUILD ?= build-native
CLANG_BUILD ?= build-clang
SANITIZE_BUILD ?= build-sanitize
CMAKE_FLAGS ?=
# The demo needs R and a C++ compiler (r-base-dev brings g++ and make).
DEMO_PACKAGES := r-base-core r-base-dev
DEB_PACKAGES := $(DEMO_PACKAGES) cmake g++ make binutils libgtest-dev libbenchmark-dev \
  r-cran-testthat r-cran-knitr r-cran-rmarkdown pandoc r-cran-future \
  r-cran-progressr r-cran-proxy r-cran-roxygen2 r-cran-bit64 r-cran-cluster qpdf
TEST_PACKAGES := clang
# The suites make test runs, in order, each logged and counted by
# scripts/run-suites.sh; an mk/*.mk file adds its own (TEST_SUITES += ...).
# The cross-platform ones and their toolchains (CROSS_PACKAGES) are left out
# with CROSS=no.
TEST_SUITES := test-unit test-native test-clang test-sanitize check test-flag-guard
CROSS_SUITES :=
CROSS_PACKAGES :=
CROSS ?= yes
TEST_LOGS ?= $(BUILD)/test-logs
RLIB ?= $(BUILD)/Rlib
DEMO_OUT ?= demo-output
PKG_VERSION := $(shell sed -n 's/^Version: //p' DESCRIPTION)
# The unit tests that pin every result bit; the builds below run them again.
EXACTNESS_TESTS := test_(host|distance|frechet|kernels|roots)
# $(call exactness_run,DIR,CMAKE_ARGS[,ENV_FOR_CMAKE[,ENV_FOR_CTEST]]): a build
# in DIR and the exactness tests on it.
define exactness_run
	$(3) cmake -S . -B $(1) $(2) >/dev/null
	cmake --build $(1) -j $(JOBS)
	cd $(1) && $(4) ctest --output-on-failure -j $(JOBS) -R '$(EXACTNESS_TESTS)'
	@echo "left out: test_limits and test_module, which test-unit runs on the plain build"
endef

include mk/windows.mk
include mk/flags.mk
include mk/macos.mk
include mk/arm64.mk
include mk/slurm.mk
include mk/format.mk
include mk/interrupt.mk

.PHONY: all deps demo-deps test-deps cross-deps test-plan build install docs demo quick test \
  test-unit test-native test-clang test-sanitize check figures bench clean

all: build

# Installs the Debian packages given that are missing (apt-get, as root), or
# prints the one command that does.
define install_missing
	@missing=$$(for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null; then \
	    echo "installing:" $$missing; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
	      -o DPkg::Lock::Timeout=600 --no-install-recommends $$missing >/dev/null || exit 1; \
	  else \
	    echo "missing packages; run as root:"; \
	    echo "  apt-get update && apt-get install -y --no-install-recommends" $$missing; exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install_missing,$(DEB_PACKAGES))

demo-deps:
	$(call install_missing,$(DEMO_PACKAGES))

# What the test builds add: clang; then the cross toolchains and wine.
test-deps:
	$(call install_missing,$(DEB_PACKAGES) $(TEST_PACKAGES) \
	  $(if $(filter no,$(CROSS)),,$(CROSS_PACKAGES)))

cross-deps:
	$(call install_missing,$(DEB_PACKAGES) $(TEST_PACKAGES) $(CROSS_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The package installed into a library of the build tree: no root needed.
install: demo-deps
	mkdir -p $(RLIB)
	R CMD INSTALL --preclean --no-test-load -l $(RLIB) . >$(BUILD)/install.log 2>&1 || \
	  { cat $(BUILD)/install.log; exit 1; }
	rm -f src/*.o src/targets/*.o src/*.so

# Help pages and NAMESPACE from the roxygen blocks in R/.
docs: deps
	Rscript -e 'roxygen2::roxygenise(load_code = "source")'

demo:
	@echo "make demo: R and a C++ compiler if missing ($(DEMO_PACKAGES): about 600 MB, a few"
	@echo "  minutes the first time), the package compiled into $(RLIB) (under a minute), then"
	@echo "  the analysis (seconds), its plots in $(DEMO_OUT)/"
	@$(MAKE) --no-print-directory install
	R_LIBS=$(CURDIR)/$(RLIB) Rscript --vanilla examples/demo.R $(DEMO_OUT)

figures: install
	R_LIBS=$(CURDIR)/$(RLIB) Rscript --vanilla examples/readme-figures.R man/figures

# The quick tier: the exactness tests on the CMake build, then testthat's
# suites on the package as installed into $(RLIB), as R CMD check runs them
# (NOT_CRAN=true, as make check sets).
quick: build install
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -R '$(EXACTNESS_TESTS)'
	cd tests && R_LIBS=$(CURDIR)/$(RLIB) NOT_CRAN=true Rscript --vanilla testthat.R
	@echo "left out: every other suite of make test (R CMD check, the other builds, Slurm, format)"

# The plan and what is missing, the packages, then every suite with its log
# under $(TEST_LOGS) and one count at the end.
test:
	@CROSS=$(CROSS) scripts/test-plan.sh "$(DEB_PACKAGES)" "$(TEST_PACKAGES)" "$(CROSS_PACKAGES)"
	@$(MAKE) --no-print-directory test-deps
	@MAKE="$(MAKE)" scripts/run-suites.sh $(TEST_LOGS) $(TEST_SUITES) \
	  $(if $(filter no,$(CROSS)),--skip "CROSS=no",) $(CROSS_SUITES)

test-unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same exactness tests on a build that allows FMA contraction and the
# newest instructions of this CPU: the sources alone must keep every bit.
test-native: deps
	$(call exactness_run,$(NATIVE_BUILD),-DCMAKE_BUILD_TYPE=Release -DQUORVEL_NATIVE=ON)

# clang ignores the contraction pragmas under an explicit -ffp-contract=fast:
# the same exactness tests on such a build.
test-clang: test-deps
	$(call exactness_run,$(CLANG_BUILD),-DCMAKE_BUILD_TYPE=Release -DQUORVEL_NATIVE=ON,CXX=clang++)

# AddressSanitizer and UndefinedBehaviorSanitizer over the unit tests: no read
# or write outside the arrays, no undefined arithmetic. (R's own allocations
# are not ours to check for leaks.)
SANITIZE := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all
test-sanitize: deps
	$(call exactness_run,$(SANITIZE_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" \
	  -DCMAKE_MODULE_LINKER_FLAGS="$(SANITIZE)",,ASAN_OPTIONS=detect_leaks=0)
	@echo "left out: leak checks (the embedded R's own allocations)"

# R's own toolchain builds the package (the vignette included) and checks the
# tarball as CRAN does (--as-cran; the PDF manual needs LaTeX and is left
# out): its tests, examples and vignette run. No ERROR, no WARNING, no NOTE
# but the ones cran-comments.md explains (scripts/r-check-notes.sh). Its
# module must give the bits of the CMake build and export the three names
# alone.
check: build
	rm -rf $(BUILD)/rcheck && mkdir -p $(BUILD)/rcheck
	cd $(BUILD)/rcheck && R CMD build $(CURDIR) > build.log 2>&1 || { cat build.log; exit 1; }
	cd $(BUILD)/rcheck && _R_CHECK_FORCE_SUGGESTS_=false NOT_CRAN=true R CMD check --as-cran --no-manual \
	  quorvel_$(PKG_VERSION).tar.gz > check.log 2>&1; status=$$?; \
	  grep -E '^(\* checking|Status)' check.log | grep -vE '(\.\.\.|\]) OK$$|extension type|\.\.\.$$' | \
	    sed -E 's/ \.\.\.Warning: unable to access index.*/ ... (offline: no repository index)/'; \
	  if [ $$status -ne 0 ] || grep -qE '(WARNING|ERROR)' check.log; then \
	    cat check.log; cat quorvel.Rcheck/tests/testthat.Rout* 2>/dev/null | tail -40; exit 1; fi; \
	  grep -h '^\[ FAIL' quorvel.Rcheck/tests/testthat.Rout | tail -n 1; \
	  if ! notes=$$($(CURDIR)/scripts/r-check-notes.sh check.log); then \
	    echo "NOTEs that cran-comments.md does not explain:"; echo "$$notes"; exit 1; fi
	@exports=$$(nm -D --defined-only $(BUILD)/rcheck/quorvel.Rcheck/quorvel/libs/quorvel.so \
	  | awk '{print $$3}' | sort | tr '\n' ' '); echo "R build exports: $$exports"; \
	  test "$$exports" = "$$(scripts/export-names.sh)"
	Rscript --vanilla tests/native/R/test_builds_agree.R $(BUILD)/quorvel.so \
	  $(BUILD)/rcheck/quorvel.Rcheck/quorvel/libs/quorvel.so
	@echo "left out: the PDF manual (needs LaTeX; CRAN builds it)"

# The module R CMD INSTALL builds (R's own flags) is timed beside the CMake
# Release build in the same run; then again with AVX-512, and with AVX2 and
# AVX-512, hidden from the process by the C library's tunables, so that
# every instruction set the CPU has gets its rows (a run that would hide
# nothing this CPU has says so and stops).
BENCH_RUN = QUORVEL_R_MODULE=$(CURDIR)/$(RLIB)/quorvel/libs/quorvel.so \
  $(BUILD)/bench/bench_quorvel --benchmark_min_time=0.2 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true
BENCH_HIDDEN := "AVX-512=-AVX512F" "AVX2 and AVX-512=-AVX2,-AVX512F"
bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	$(MAKE) install
	$(BENCH_RUN)
	@for hide in $(BENCH_HIDDEN); do \
	  echo; echo "R build / CMake with $${hide%%=*} hidden (GLIBC_TUNABLES=glibc.cpu.hwcaps=$${hide#*=})"; \
	  QUORVEL_BENCH_HIDDEN="$${hide%%=*}" GLIBC_TUNABLES=glibc.cpu.hwcaps=$${hide#*=} \
	    $(BENCH_RUN) --benchmark_filter='^build/' || exit 1; \
	done
	$(BUILD)/bench/bench_pow_calls
	R_LIBS=$(CURDIR)/$(RLIB) Rscript --vanilla bench/bench.R
	R_LIBS=$(CURDIR)/$(RLIB) Rscript --vanilla bench/parallel.R
	R_LIBS=$(CURDIR)/$(RLIB) Rscript --vanilla bench/bench_medoids.R

clean:
	rm -rf $(BUILD) $(NATIVE_BUILD) $(CLANG_BUILD) $(SANITIZE_BUILD) $(DEMO_OUT) $(WINDOWS_BUILD) \
	  $(UNSAFE_BUILD) $(MACOS_BUILD) $(WINE_PREFIX)
