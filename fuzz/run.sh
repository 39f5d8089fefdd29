#!/usr/bin/env bash
# Runs every fuzz target over its corpus; with a number of seconds, also fuzzes that long each.
set -euo pipefail
dir=${1:?build directory}
seconds=${2:-0}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for bin in "$dir"/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  corpus="$here/corpus/${name#fuzz_}"
  mkdir -p "$corpus"
  if [ "$seconds" -gt 0 ]; then
    work=$(mktemp -d)
    "$bin" -max_total_time="$seconds" -max_len=4096 "$work" "$corpus" >/dev/null 2>&1 || status=1
    rm -rf "$work"
  else
    "$bin" -runs=0 "$corpus" >/dev/null 2>&1 || { echo "fuzz: $name fails on its corpus"; status=1; }
  fi
  [ $status -eq 0 ] && echo "fuzz: $name ok"
done
exit $status
