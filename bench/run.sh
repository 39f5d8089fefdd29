#!/usr/bin/env bash
# Runs every benchmark program and prints its figures. Nothing here fails on a time.
set -uo pipefail
dir=${1:?build directory}
for bin in "$dir"/bench/bench_*; do
  [ -x "$bin" ] || continue
  echo "== $(basename "$bin")"
  "$bin"
done
