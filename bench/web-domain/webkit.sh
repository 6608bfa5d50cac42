#!/usr/bin/env bash
# The data layer's benchmark in WebKitGTK, inside the program's window under a virtual display.
# Usage: bench/web-domain/webkit.sh [BINARY]   (the program built with the web pages)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
binary=$(realpath "${1:-$root/build/wrenfield}")
[ -x "$binary" ] || { echo "no program at $binary: build it first" >&2; exit 1; }
export WRENFIELD_BINARY=$binary ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exec "$root/tests/gtk/run-in-session.sh" python3 "$root/bench/web-domain/webkit.py"
