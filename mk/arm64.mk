# arm64: the module and its exactness tests cross-built with Debian's aarch64
# g++ and run under qemu-user against Debian's arm64 R, unpacked into a
# sysroot (scripts/arm64-sysroot.sh). Included by the Makefile.

ARM64_BUILD ?= build-arm64
ARM64_CONTRACT_BUILD ?= build-arm64-contract
ARM64_SYSROOT ?= build-arm64-sysroot
ARM64_HOST_PACKAGES := g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user
# Waits for another apt-get to finish rather than failing on its lock.
ARM64_APT := apt-get -qq -o DPkg::Lock::Timeout=600
ARM64_INSTALL := dpkg --add-architecture arm64 && $(ARM64_APT) update && \
  $(ARM64_APT) install -y --no-install-recommends $(ARM64_HOST_PACKAGES)

.PHONY: deps-arm64 test-arm64

# The cross toolchain, qemu-user, and arm64 in apt's lists (for the sysroot).
deps-arm64:
	@ready=yes; for p in $(ARM64_HOST_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || ready=; done; \
	dpkg --print-foreign-architectures | grep -qx arm64 || ready=; \
	apt-cache show r-base-core:arm64 >/dev/null 2>&1 || ready=; \
	if [ -z "$$ready" ]; then \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null; then \
	    echo "installing the arm64 cross toolchain and qemu-user"; \
	    ( $(ARM64_INSTALL) ) >/dev/null || exit 1; \
	  else \
	    echo "arm64 cross build needs, as root: $(ARM64_INSTALL)"; exit 1; \
	  fi; \
	fi

test-arm64: deps deps-arm64
	JOBS=$(JOBS) scripts/test-arm64.sh $(ARM64_SYSROOT) $(ARM64_BUILD) $(ARM64_CONTRACT_BUILD)

clean: clean-arm64
.PHONY: clean-arm64
clean-arm64:
	rm -rf $(ARM64_BUILD) $(ARM64_CONTRACT_BUILD) $(ARM64_SYSROOT) $(ARM64_SYSROOT).debs
