#!/usr/bin/env bash
# make run: a local call in this terminal, in a scratch node directory under the build tree.
set -u
build=$(cd "${1:-build}" && pwd)
node="$build/run-node"
mkdir -p "$node"
if [ ! -f "$node/HXQUORVX.DAT" ] || [ "$build/HXQUORVX.DAT" -nt "$node/HXQUORVX.DAT" ]; then
  cp "$build/HXQUORVX.DAT" "$node/HXQUORVX.DAT"
fi
cd "$node"
"$build/hxquorvx" /L "$@"
code=$?
echo "hxquorvx ended with exit code $code (node directory: $node)"
exit $code
