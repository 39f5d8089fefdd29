#!/usr/bin/env bash
# Runs every benchmark program and prints its figures. Nothing here fails on a time.
set -uo pipefail
dir=${1:?build directory}
for bin in "$dir"/bench/bench_*; do
  [ -x "$bin" ] || continue
  echo "== $(basename "$bin")"
  "$bin"
done

# Instructions per byte of unpaced output, counted by callgrind around the output loop only.
serial="$dir/bench/bench_serial_line"
if [ -x "$serial" ] && command -v valgrind >/dev/null; then
  bytes=200000
  out=$(mktemp)
  QUORVEX_CALLGRIND_BYTES=$bytes valgrind --tool=callgrind --instr-atstart=no \
    --callgrind-out-file="$out" "$serial" >/dev/null 2>&1
  ir=$(awk '/^totals:/ {print $2; exit}' "$out")
  rm -f "$out"
  if [ -n "$ir" ]; then
    echo "== unpaced output under callgrind"
    awk -v ir="$ir" -v n="$bytes" 'BEGIN {printf "%d bytes, %.0f instructions a byte\n", n, ir / n}'
  fi
fi
