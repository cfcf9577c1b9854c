# macOS: the module's sources compiled by clang for Apple silicon and Intel
# Macs (scripts/check-macos.sh says what stands in for Apple's SDK).
MACOS_BUILD ?= build-macos
CROSS_PACKAGES += libc++-14-dev libc++abi-14-dev libc6-dev-arm64-cross llvm

.PHONY: test-macos
CROSS_SUITES += test-macos

test-macos: cross-deps
	rm -rf $(MACOS_BUILD)
	scripts/check-macos.sh $(MACOS_BUILD)
	@echo "left out: linking and running on macOS (no Apple SDK or Mac here)"
