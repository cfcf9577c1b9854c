#!/usr/bin/env bash
# Ctrl-C as a person types it: an interactive R in a tmux pane (a terminal of
# its own, so that the interrupt goes to the foreground process group, the
# workers included), a long parallel qdist() call, Ctrl-C, then the prompt,
# and a follow-up call on the same plan, its values and its time. Each plan
# below; then an interrupt sent to the session alone (as RStudio sends it),
# and a worker that cannot answer (stopped), whose plan must be restarted
# after a grace period, or at once on a second Ctrl-C.
#   scripts/test-interrupt.sh RLIB [LOGDIR]
set -euo pipefail

rlib=$(realpath "$1")
logs=$(realpath -m "${2:-build/test-logs/interrupt}")
mkdir -p "$logs"
command -v tmux >/dev/null || { echo "tmux is missing (Debian package tmux)"; exit 1; }
Rscript -e 'loadNamespace("future")' >/dev/null 2>&1 || { echo "R package future is missing"; exit 1; }

socket=quorvel-interrupt-$$
tm() { tmux -L "$socket" "$@"; }
trap 'tm kill-server 2>/dev/null || true' EXIT

# Seconds the prompt may take to come back after Ctrl-C, and the follow-up
# call (a few hundred pairs, its plan's workers possibly started afresh).
prompt_limit=${PROMPT_LIMIT:-4}
followup_limit=${FOLLOWUP_LIMIT:-15}
passed=0 failed=0

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
screen() { tm capture-pane -p -S -200 -t t | grep -v '^ *$' || true; }
at_prompt() { [ "$(screen | tail -n 1)" = ">" ]; }
# Waits up to $1 seconds for the pane to show `pattern`; true if it did.
wait_screen() {
  local limit=$1 pattern=$2 start
  start=$(now)
  while ! screen | grep -qE "$pattern"; do
    awk -v a="$start" -v b="$(now)" -v l="$limit" 'BEGIN { exit !(b - a > l) }' && return 1
    sleep 0.1
  done
}
wait_prompt() {
  local limit=$1 start
  start=$(now)
  while ! at_prompt; do
    awk -v a="$start" -v b="$(now)" -v l="$limit" 'BEGIN { exit !(b - a > l) }' && return 1
    sleep 0.1
  done
}
# The R processes of the pane's process group: the session and its workers.
group_pids() {
  local pgid
  pgid=$(ps -o pgid= -p "$(tm list-panes -t t -F '#{pane_pid}')" | tr -d ' ')
  ps -o pid= -g "$pgid" | tr -d ' '
}
cpu_ticks() { for p in $(group_pids); do awk '{ print $14 + $15 }' "/proc/$p/stat" 2>/dev/null; done |
  awk '{ s += $1 } END { print s + 0 }'; }

# $1 name, $2 the plan, $3 how to interrupt (terminal, session, stopped).
run_case() {
  local name=$1 plan=$2 how=$3 log="$logs/${1// /-}.log" start why= worker=
  tm kill-server 2>/dev/null || true
  : >"$log"
  tm new-session -d -s t -x 220 -y 50 "R_LIBS='$rlib' R --vanilla --quiet"
  tm pipe-pane -t t -o "cat >> '$log'"
  wait_prompt 20 || { echo "$name: R did not start"; return 1; }
  tm send-keys -t t "library(quorvel); $plan; set.seed(1); big <- t(replicate(5000, cumsum(rnorm(40)))); small <- big[1:30, ]; ref <- qdist(small, method = 'dtw', future.scheduling = 1); cat('READY\\n')" Enter
  wait_screen 60 '^READY' || { echo "$name: the plan did not start"; return 1; }
  tm send-keys -t t "d <- qdist(big, method = 'dtw')" Enter
  sleep 3
  start=$(now)
  case $how in
    terminal) tm send-keys -t t C-c ;;
    session) kill -INT "$(tm list-panes -t t -F '#{pane_pid}')" ;;
    stopped | stopped-twice)
      # one worker stopped: it cannot answer; then Ctrl-C (twice: the wait
      # for it ends at once)
      worker=$(group_pids | grep -vx "$(tm list-panes -t t -F '#{pane_pid}')" | head -n 1)
      kill -STOP "$worker"
      tm send-keys -t t C-c
      if [ "$how" = stopped-twice ]; then
        sleep 0.5
        start=$(now)
        tm send-keys -t t C-c
      fi ;;
  esac
  local limit=$prompt_limit
  [ "$how" = stopped ] && limit=$((prompt_limit + 8))
  if ! wait_prompt "$limit"; then
    why="no prompt within ${limit} s of the interrupt"
  fi
  local back
  back=$(elapsed "$start")
  [ -n "${worker:-}" ] && kill -CONT "$worker" 2>/dev/null || true
  if [ -z "$why" ]; then
    # no worker goes on computing: the group's CPU time stays put
    local before after
    sleep 1
    before=$(cpu_ticks)
    sleep 2
    after=$(cpu_ticks)
    [ $((after - before)) -le 40 ] || why="the workers went on computing ($((after - before)) ticks in 2 s)"
  fi
  if [ -z "$why" ]; then
    tm send-keys -t t "t0 <- proc.time()[[3]]; again <- qdist(small, method = 'dtw', future.scheduling = 1); cat(sprintf('FOLLOWUP %s %.2f\\n', identical(c(again), c(ref)), proc.time()[[3]] - t0))" Enter
    if ! wait_screen "$followup_limit" '^FOLLOWUP'; then
      why="the follow-up call did not return within ${followup_limit} s"
    else
      local line
      line=$(screen | grep '^FOLLOWUP' | tail -n 1)
      [ "$(echo "$line" | awk '{ print $2 }')" = TRUE ] || why="the follow-up call's values differ"
      case $how in stopped*) screen | grep -q 'restarted' || why="no message that the workers were restarted" ;; esac
    fi
  fi
  if [ -z "$why" ]; then
    passed=$((passed + 1))
    echo "interrupt ok: $name: prompt back in $back s; follow-up: $(screen | grep '^FOLLOWUP' | tail -n 1 | awk '{ print $3 }') s, the same values"
  else
    failed=$((failed + 1))
    echo "interrupt FAILED: $name: $why (prompt after $back s); the pane:"
    screen | tail -n 15 | sed 's/^/    /'
  fi
  tm kill-server 2>/dev/null || true
}

run_case "multisession, 4 workers, Ctrl-C" "future::plan(future::multisession, workers = 4)" terminal
run_case "cluster of 2 localhost workers, Ctrl-C" \
  "future::plan(future::cluster, workers = rep('localhost', 2))" terminal
run_case "multicore, 2 workers, Ctrl-C" "future::plan(future::multicore, workers = 2)" terminal
run_case "multisession, SIGINT to the session alone" "future::plan(future::multisession, workers = 2)" session
run_case "multisession, a worker stopped, Ctrl-C" "future::plan(future::multisession, workers = 2)" stopped
run_case "multisession, a worker stopped, Ctrl-C twice" \
  "future::plan(future::multisession, workers = 2)" stopped-twice
echo "interrupt: $passed passed, $failed failed (logs in $logs)"
[ "$failed" = 0 ]
