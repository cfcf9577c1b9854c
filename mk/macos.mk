# macOS: the module's sources compiled by clang for Apple silicon and Intel
# Macs (scripts/check-macos.sh says what stands in for Apple's SDK).
MACOS_BUILD ?= build-macos
TEST_PACKAGES += libc++-14-dev libc++abi-14-dev libc6-dev-arm64-cross llvm

.PHONY: test-macos

test-macos: test-deps
	rm -rf $(MACOS_BUILD)
	scripts/check-macos.sh $(MACOS_BUILD)
