# Ctrl-C typed into an interactive R in a terminal (a tmux pane) during a
# parallel call, on multisession, cluster and multicore plans; SIGINT to the
# session alone; a worker that cannot answer. Each time the prompt must come
# back at once and the next call on the plan give the same values
# (scripts/test-interrupt.sh).
TEST_PACKAGES += tmux procps
TEST_SUITES += test-interrupt

.PHONY: test-interrupt

test-interrupt: test-deps install
	scripts/test-interrupt.sh $(RLIB) $(TEST_LOGS)/interrupt
