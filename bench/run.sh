#!/usr/bin/env bash
# make bench: the door's figures beside their goals, in one table. Nothing here fails on a time.
set -uo pipefail
dir=${1:?build directory}
root=$(cd "$(dirname "$0")/.." && pwd)
# Instructions a byte are counted under callgrind, a bench-only package.
command -v valgrind >/dev/null || bash "$root/tools/install-deps.sh" bench ||
  echo "bench: valgrind could not be installed; its row says so" >&2
exec "$dir/bench/bench_door" "$dir/hxquorvx" "$dir/HXQUORVX.DAT" "$(command -v valgrind)"
