# Windows: quorvel.dll built as R's Windows toolchain builds the package
# (mingw-w64), checked for its exports, imports and instructions, and loaded
# under wine; then the exactness tests under wine, against a stand-in R.dll
# with R's own definitions (tests/native/windows).
WINDOWS_BUILD ?= build-windows
CROSS_PACKAGES += g++-mingw-w64-x86-64-posix wine wine64
# wine's prefix links to / and the home directory: outside the package tree,
# which R CMD build copies following links.
WINE_PREFIX ?= /tmp/quorvel-wine$(subst /,-,$(CURDIR))
WINE_ENV := WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINDOWS_TESTS := $(EXACTNESS_TESTS)|test_dll

.PHONY: test-windows windows-dll
CROSS_SUITES += test-windows

windows-dll: cross-deps
	rm -rf $(WINDOWS_BUILD)/dll && mkdir -p $(WINDOWS_BUILD)/dll
	$(MAKE) -s -C $(WINDOWS_BUILD)/dll -j $(JOBS) -f $(CURDIR)/src/Makevars.win \
	  -f $(CURDIR)/mk/windows-shlib.mk SRC=$(CURDIR)/src \
	  R_INCLUDE_DIR=$$(R CMD config --cppflags | sed 's/^-I//')
	scripts/check-windows-dll.sh $(WINDOWS_BUILD)/dll

test-windows: windows-dll
	cmake -S . -B $(WINDOWS_BUILD)/cmake -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DQUORVEL_GTEST_SOURCE=/usr/src/googletest \
	  -DQUORVEL_R_STYLE_DLL=$(CURDIR)/$(WINDOWS_BUILD)/dll/quorvel.dll >/dev/null
	cmake --build $(WINDOWS_BUILD)/cmake -j $(JOBS)
	@# the prefix, once, before the tests start wine in parallel; its
	@# messages (a desktop's missing parts) go to a log
	[ -d $(WINE_PREFIX)/drive_c ] || $(WINE_ENV) wineboot --init >$(WINDOWS_BUILD)/wineboot.log 2>&1
	cd $(WINDOWS_BUILD)/cmake && $(WINE_ENV) ctest --output-on-failure -j $(JOBS) -R '$(WINDOWS_TESTS)'
	@echo "left out: test_limits and test_module (Linux's memory limits and loader), a real R on"
	@echo "  Windows (no R CMD check, no R-level tests), R's own UCRT toolchain (Rtools)"
