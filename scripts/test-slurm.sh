#!/usr/bin/env bash
# A single-node Slurm on this host, with its own munge: private ports, every
# file under DIR, both daemons started and stopped by process id. On it,
# scripts/test-slurm.R runs qdist on future.batchtools' Slurm plan and on a
# plan(cluster) of localhost workers, against the sequential bits.
#   scripts/test-slurm.sh DIR RLIB   (as root; skipped with the reason otherwise)
set -euo pipefail

dir=$(realpath -m "$1")
rlib=$(realpath "$2")
skip() { echo "Slurm test skipped: $*"; exit 0; }
[ "$(id -u)" = 0 ] || skip "the daemons run as root here, and this is not root"
for cmd in munged mungekey slurmctld slurmd sbatch squeue sinfo; do
  command -v "$cmd" >/dev/null || skip "$cmd is missing (Debian packages slurm-wlm, munge)"
done
Rscript -e 'for (p in c("future.batchtools", "batchtools")) loadNamespace(p)' >/dev/null 2>&1 ||
  skip "R packages future.batchtools and batchtools are missing"

rm -rf "$dir" && mkdir -p "$dir"/{state,spool,munge,work}
chmod 711 "$dir/munge"
host=$(hostname -s)
# Two free TCP ports next to each other, from a private range: nothing
# answers a connection on either.
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
  local p
  for _ in $(seq 50); do
    p=$((20000 + RANDOM % 20000))
    if ! listening "$p" && ! listening $((p + 1)); then echo "$p"; return; fi
  done
  echo "no free port pair found" >&2; exit 1
}
port=$(free_port)

pids=()
stop_daemons() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
}
trap stop_daemons EXIT
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 5))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.2; done
  echo "gave up after ${seconds}s waiting for: $*" >&2
  for log in "$dir"/*.log; do echo "== $log"; tail -20 "$log"; done >&2
  return 1
}

mungekey --create --keyfile="$dir/munge/munge.key" >/dev/null
chmod 400 "$dir/munge/munge.key"
munged --foreground --force --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
  --pid-file="$dir/munge/munged.pid" --log-file="$dir/munge.log" --seed-file="$dir/munge/seed" \
  >"$dir/munged.out" 2>&1 &
pids+=($!)
wait_for 10 test -S "$dir/munge/munge.socket"

export SLURM_CONF=$dir/slurm.conf
cat > "$SLURM_CONF" <<CONF
ClusterName=quorvel
SlurmctldHost=$host
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
SlurmctldTimeout=30
SlurmdTimeout=30
MinJobAge=5
KillWait=5
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF

slurmctld -D -i -f "$SLURM_CONF" >"$dir/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N "$host" -f "$SLURM_CONF" >"$dir/slurmd.out" 2>&1 &
pids+=($!)
node_idle() { sinfo -h -N -o %t | grep -q '^idle'; }
wait_for 60 node_idle

# The job script batchtools fills in for each future.
cat > "$dir/slurm.tmpl" <<'TMPL'
#!/bin/bash
#SBATCH --job-name=<%= job.name %>
#SBATCH --output=<%= log.file %>
#SBATCH --error=<%= log.file %>
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
Rscript -e 'batchtools::doJobCollection("<%= uri %>")'
TMPL

script=$(realpath scripts/test-slurm.R)
echo "Slurm $(sinfo -V | sed "s/slurm-wlm //") on $host, port $port: qdist on batchtools_slurm and plan(cluster)"
cd "$dir/work"
# The package reaches the jobs and the cluster workers through R_LIBS; sbatch
# passes the environment on.
R_LIBS=$rlib timeout 600 Rscript --vanilla "$script" "$dir/slurm.tmpl"
# Two jobs for each of the three calls and two for the failing one, none for
# the short call; one for each of the six batches of qmedoids' distances.
jobs=$(grep -c 'sched: Allocate JobId' "$dir/slurmctld.log" || true)
echo "  Slurm ran $jobs jobs (14 expected)"
[ "$jobs" = 14 ]
