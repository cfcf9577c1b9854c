# Slurm: a single-node Slurm with its own munge daemon on this host (private
# ports, files under $(SLURM_DIR), as root), and qdist on future.batchtools'
# Slurm plan and on plan(cluster) of localhost workers against the sequential
# bits (scripts/test-slurm.sh). Skipped, with the reason, where Slurm cannot
# run here (not root, no cgroup file system); every wait is bounded by the
# clock, so the suite ends within two minutes when the daemons do not come up.
SLURM_DIR ?= $(BUILD)/slurm
TEST_PACKAGES += slurm-wlm munge r-cran-future.batchtools r-cran-batchtools
TEST_SUITES += test-slurm

.PHONY: test-slurm clean-slurm

test-slurm: test-deps install
	scripts/test-slurm.sh $(SLURM_DIR) $(RLIB)

clean: clean-slurm
clean-slurm:
	rm -rf $(SLURM_DIR)
