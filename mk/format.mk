# The C++ sources laid out as the repository's .clang-format says (Debian's
# clang-format, version 14): make test-format checks, make format rewrites.
# Layout alone: clang-format changes whitespace, nothing else.
FORMAT_SOURCES = $(shell find src tests/native bench -name '*.cpp' -o -name '*.h' | sort)
TEST_PACKAGES += clang-format
TEST_SUITES += test-format

.PHONY: test-format format

test-format:
	$(call install_missing,clang-format)
	@clang-format --dry-run --Werror $(FORMAT_SOURCES)
	@echo "format: $(words $(FORMAT_SOURCES)) C++ files as .clang-format lays them out"

format:
	$(call install_missing,clang-format)
	clang-format -i $(FORMAT_SOURCES)
