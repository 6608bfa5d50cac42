#!/usr/bin/env bash
# Runs every benchmark: the native ones built in the given folder, the web store's in Chromium
# and in the program's own WebKitGTK page, the calendar's, the session screen's and the task
# screens' in Chromium, and the idle cost of the running program when its script is present.
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/bench}
status=0
while IFS= read -r bench; do
  echo "== $bench"
  "$bench" || status=1
done < <(find "$build_dir/bench" -type f -name '*_bench' -perm -u+x | sort)
if [ -f packages/domain/package.json ]; then
  echo "== web store (Chromium)"
  npm run --silent bench -w packages/domain || status=1
  echo "== calendar and Insights"
  node bench/web-calendar/run.mjs || status=1
fi
if [ -f apps/app/package.json ]; then
  echo "== session and task screens"
  npm run --silent bench -w apps/app || status=1
fi
if [ -x bench/web-domain/webkit.sh ]; then
  echo "== web store (WebKitGTK, in the program)"
  bench/web-domain/webkit.sh "$build_dir/wrenfield" || status=1
fi
if [ -x bench/idle/run.sh ]; then
  echo "== idle cost"
  bench/idle/run.sh "$build_dir/wrenfield" || status=1
fi
exit $status
