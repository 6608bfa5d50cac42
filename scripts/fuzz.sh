#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-19 and runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 120]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
build=build/fuzz
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
status=0
for target in "$build"/fuzz_* "$build"/claude_code/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  case $name in
    claude_code_*) corpus="fuzz/claude_code/corpus/$(echo "$name" | sed "s/^claude_code_//; s/_fuzz$//")" ;;
    *) corpus="fuzz/corpus/${name#fuzz_}" ;;
  esac
  mkdir -p "$build/corpus/$name" "$build/crashes/$name"
  seeds=()
  [ -d "$corpus" ] && seeds+=("$corpus")
  echo "== $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/crashes/$name/" "$build/corpus/$name" "${seeds[@]}" 2>"$build/$name.log"; then
    echo "$name found a failure; see $build/$name.log and $build/crashes/$name/"
    status=1
  fi
  tail -n 1 "$build/$name.log"
done
exit $status
