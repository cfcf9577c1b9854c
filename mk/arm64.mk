# arm64: the module and its exactness tests cross-built with Debian's aarch64
# g++ and run under qemu-user against Debian's arm64 R, unpacked into a
# sysroot (scripts/arm64-sysroot.sh, which needs no root).
ARM64_BUILD ?= build-arm64
ARM64_CONTRACT_BUILD ?= build-arm64-contract
ARM64_SYSROOT ?= build-arm64-sysroot
CROSS_PACKAGES += g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user

.PHONY: test-arm64 clean-arm64
CROSS_SUITES += test-arm64

test-arm64: cross-deps
	JOBS=$(JOBS) scripts/test-arm64.sh $(ARM64_SYSROOT) $(ARM64_BUILD) $(ARM64_CONTRACT_BUILD)

clean: clean-arm64
clean-arm64:
	rm -rf $(ARM64_BUILD) $(ARM64_CONTRACT_BUILD) $(ARM64_SYSROOT) $(ARM64_SYSROOT).debs
