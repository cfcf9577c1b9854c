#!/usr/bin/env bash
# A single-node Slurm on this host, with its own munge: private ports, every
# file under DIR, the daemons started and stopped by process id. On it,
# scripts/test-slurm.R runs qdist on future.batchtools' Slurm plan and on a
# plan(cluster) of localhost workers, against the sequential bits.
#   scripts/test-slurm.sh DIR RLIB
# Skipped, with the reason, where Slurm cannot run here: not root, a missing
# package, no cgroup file system for slurmd. Every wait is bounded by the
# clock, and a daemon that dies ends the wait at once. The daemons and clients
# reach each other at 127.0.0.1, so a host name that does not resolve (as in a
# fresh container) does not matter.
set -euo pipefail

dir=$(realpath -m "$1")
rlib=$(realpath "$2")
# Seconds a Slurm client may take: a healthy one answers in well under one,
# one that cannot reach the controller tries for about ten.
client_timeout=15
skip() { echo "Slurm test skipped: $*"; exit 0; }

[ "$(id -u)" = 0 ] || skip "the daemons run as root here, and this is not root"
for cmd in munged mungekey slurmctld slurmd sbatch squeue sinfo; do
  command -v "$cmd" >/dev/null || skip "$cmd is missing (Debian packages slurm-wlm, munge)"
done
timeout 60 Rscript -e 'for (p in c("future.batchtools", "batchtools")) loadNamespace(p)' \
  >/dev/null 2>&1 || skip "R packages future.batchtools and batchtools are missing"
host=$(hostname -s)
# slurmd's cgroup plugin needs cgroup v2 at /sys/fs/cgroup, or v1 hierarchies
# under it (its autodetection looks at the systemd one).
cgroup_fs=$(stat -f -c %T /sys/fs/cgroup 2>/dev/null || echo none)
[ "$cgroup_fs" = cgroup2fs ] || [ "$(stat -f -c %T /sys/fs/cgroup/systemd 2>/dev/null)" = cgroupfs ] ||
  skip "no cgroup file system at /sys/fs/cgroup (found: $cgroup_fs), which slurmd needs"

rm -rf "$dir" && mkdir -p "$dir"/{state,spool,munge,work}
chmod 711 "$dir/munge"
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

# The daemons: name, process id and log file of each.
names=() pids=() logs=()
start_daemon() {  # NAME LOG COMMAND...
  local name=$1 log=$2; shift 2
  "$@" >"$dir/$name.out" 2>&1 &
  names+=("$name") pids+=($!) logs+=("$log")
}
stop_daemons() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
}
trap stop_daemons EXIT
trap 'exit 143' TERM INT
show_logs() {
  local i
  for i in "${!names[@]}"; do
    echo "== ${names[i]} (${logs[i]}, then its output)"
    tail -n 15 "${logs[i]}" 2>/dev/null || true
    tail -n 5 "$dir/${names[i]}.out" 2>/dev/null || true
  done
}
# A daemon that has exited ends the test with its last lines: a skip where
# slurmd could not use this host's cgroups, a failure otherwise.
check_daemons() {
  local i
  for i in "${!names[@]}"; do
    kill -0 "${pids[i]}" 2>/dev/null && continue
    echo "${names[i]} exited:"
    show_logs
    if [ "${names[i]}" = slurmd ] &&
      grep -qsE 'Unable to initialize cgroup plugin|Hybrid mode is not supported' \
        "${logs[i]}" "$dir/slurmd.out"; then
      skip "slurmd cannot use this host's cgroups (its log above)"
    fi
    exit 1
  done
}
# Runs the command after $1 until it succeeds, for at most $1 seconds by the
# clock (the command must bound its own time); stops early if a daemon died.
wait_for() {
  local seconds=$1 deadline=$((SECONDS + $1))
  shift
  while ((SECONDS < deadline)); do
    check_daemons
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  check_daemons
  echo "gave up after ${seconds}s waiting for: $*"
  show_logs
  exit 1
}
client() { timeout "$client_timeout" "$@"; }

mungekey --create --keyfile="$dir/munge/munge.key" >/dev/null
chmod 400 "$dir/munge/munge.key"
start_daemon munged "$dir/munge.log" munged --foreground --force \
  --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
  --pid-file="$dir/munge/munged.pid" --log-file="$dir/munge.log" --seed-file="$dir/munge/seed"
wait_for 10 test -S "$dir/munge/munge.socket"

export SLURM_CONF=$dir/slurm.conf
cat > "$SLURM_CONF" <<CONF
ClusterName=quorvel
SlurmctldHost=$host(127.0.0.1)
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
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF

start_daemon slurmctld "$dir/slurmctld.log" slurmctld -D -i -f "$SLURM_CONF"
start_daemon slurmd "$dir/slurmd.log" slurmd -D -N "$host" -f "$SLURM_CONF"
node_idle() { client sinfo -h -N -o %t | grep -q '^idle'; }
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
echo "Slurm $(client sinfo -V | sed "s/slurm-wlm //") on $host, port $port: qdist on batchtools_slurm and plan(cluster)"
cd "$dir/work"
# The package reaches the jobs and the cluster workers through R_LIBS; sbatch
# passes the environment on. The R script counts the jobs in slurmctld's log.
R_LIBS=$rlib timeout 600 Rscript --vanilla "$script" "$dir/slurm.tmpl" "$dir/slurmctld.log" || {
  status=$?
  check_daemons
  exit "$status"
}
