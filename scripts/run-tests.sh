#!/usr/bin/env bash
# Runs every test suite (CTest for the shell and the development server, Vitest for the web side)
# and ends with one closing line: "Total: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/test}
root=$PWD
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

passed=0; failed=0; status=0
# Tests never touch the developer's own session bus (and so never a real saved session); the
# suites that need a bus or a keyring start private ones.
unset DBUS_SESSION_BUS_ADDRESS

(cd "$build_dir" && ctest --output-on-failure --timeout 600 --output-junit "$results/ctest.xml")
[ $? -eq 0 ] || status=1
if [ -f "$results/ctest.xml" ]; then
  t=$(grep -o 'tests="[0-9]*"' "$results/ctest.xml" | head -1 | tr -dc 0-9)
  f=$(grep -o 'failures="[0-9]*"' "$results/ctest.xml" | head -1 | tr -dc 0-9)
  s=$(grep -o 'skipped="[0-9]*"' "$results/ctest.xml" | head -1 | tr -dc 0-9)
  passed=$((passed + ${t:-0} - ${f:-0} - ${s:-0})); failed=$((failed + ${f:-0}))
fi

if ls packages/*/vitest.config.ts apps/*/vitest.config.ts server/conformance/vitest.config.ts >/dev/null 2>&1; then
  WRENFIELD_DEVSERVER="$root/$build_dir/wrenfield-devserver" \
    npx vitest run --reporter=default --reporter=json --outputFile.json="$results/vitest.json"
  [ $? -eq 0 ] || status=1
  if [ -f "$results/vitest.json" ]; then
    read -r p f < <(node -e 'const r=require(process.argv[1]);console.log(r.numPassedTests, r.numFailedTests)' "$results/vitest.json")
    passed=$((passed + p)); failed=$((failed + f))
  else
    status=1
  fi
fi

echo "Total: $passed passed, $failed failed"
exit $status
