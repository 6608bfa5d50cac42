#!/usr/bin/env bash
# The program's idle cost in three states — window shown, popover shown, menu bar only — as
# the PSS of its whole process tree and its CPU use over a window of DURATION seconds.
# Usage: bench/idle/run.sh [BINARY]   (DURATION=60 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
binary=$(realpath "${1:-$root/build/wrenfield}")
[ -x "$binary" ] || { echo "no program at $binary: build it first" >&2; exit 1; }
export WRENFIELD_BINARY=$binary DURATION=${DURATION:-60}
exec "$root/tests/gtk/run-in-session.sh" bash "$root/bench/idle/measure.sh"
