#!/usr/bin/env bash
# Runs inside the session run.sh makes; prints one line per state.
set -euo pipefail
hz=$(getconf CLK_TCK)

tree() {  # the process and all its descendants
  local pids=$1 next=$1
  while [ -n "$next" ]; do
    next=$(for p in $next; do cat /proc/$p/task/*/children 2>/dev/null; done | tr ' ' '\n' | grep -v '^$' || true)
    pids="$pids $next"
  done
  echo $pids
}
ticks() {  # user + system CPU ticks of the tree
  local total=0
  for p in $(tree "$1"); do
    [ -r /proc/$p/stat ] || continue
    read -r -a f < <(sed 's/.*) //' /proc/$p/stat)
    total=$((total + f[11] + f[12]))
  done
  echo $total
}
pss_kib() {
  local total=0
  for p in $(tree "$1"); do
    v=$(awk '/^Pss:/ {print $2}' /proc/$p/smaps_rollup 2>/dev/null || echo 0)
    total=$((total + ${v:-0}))
  done
  echo $total
}
web_processes() {
  local n=0
  for p in $(tree "$1"); do grep -q WebKitWebProcess /proc/$p/cmdline 2>/dev/null && n=$((n + 1)); done
  echo $n
}
wait_ready() {
  for _ in $(seq 300); do "$WRENFIELD_BINARY" ctl state_get >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "the program did not start" >&2; return 1
}
measure() {  # name, pid, goal in % of one core
  sleep 10  # let start-up settle
  local t0 t1 start end
  t0=$(ticks "$2"); start=$(date +%s.%N)
  sleep "$DURATION"
  t1=$(ticks "$2"); end=$(date +%s.%N)
  awk -v n="$1" -v dt=$((t1 - t0)) -v hz="$hz" -v s="$start" -v e="$end" -v pss="$(pss_kib "$2")" -v web="$(web_processes "$2")" -v goal="$3" \
    'BEGIN { cpu = 100 * dt / hz / (e - s)
             printf "%-16s CPU %5.2f %% of one core (goal < %s %%: %s)   PSS %6.1f MiB   web processes %d\n", n, cpu, goal, cpu < goal ? "met" : "NOT MET", pss / 1024, web }'
}
quit() {
  "$WRENFIELD_BINARY" ctl quit_cmd >/dev/null 2>&1 || true
  wait "$1" 2>/dev/null || true
}
item() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems |
    grep -o 'org\.kde\.StatusNotifierItem-[0-9-]*' | head -1
}

"$WRENFIELD_BINARY" >/dev/null 2>&1 &
pid=$!; wait_ready; measure "window shown" $pid 1; quit $pid

"$WRENFIELD_BINARY" --background >/dev/null 2>&1 &
pid=$!; wait_ready; sleep 1
gdbus call --session --dest "$(item)" --object-path /StatusNotifierItem --method org.kde.StatusNotifierItem.Activate 1000 12 >/dev/null
measure "popover shown" $pid 1; quit $pid

"$WRENFIELD_BINARY" --background >/dev/null 2>&1 &
pid=$!; wait_ready; measure "menu bar only" $pid 0.5; quit $pid
