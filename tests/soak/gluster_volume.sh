#!/usr/bin/env bash
# A one-brick GlusterFS volume of its own, mounted twice (two FUSE clients, as two machines
# would mount it), under a working directory of the build tree.
#   gluster_volume.sh up DIR [guide|defaults|invalidation]   prints the two mount points
# guide: the settings the deployment guide names; invalidation: only the cache invalidation
# of the upcall translator on.
#   gluster_volume.sh down DIR
set -uo pipefail
cmd=${1:?up or down}
dir=$(realpath -m "${2:?working directory}")
settings=${3:-guide}
vol=quorvexsoak
# The command line reaches glusterd only by its packaged socket: one volume at a time here.
cli() { gluster --mode=script "$@"; }

down() {
  for m in "$dir/mnt1" "$dir/mnt2"; do
    mountpoint -q "$m" 2>/dev/null && { umount "$m" 2>/dev/null || umount -l "$m"; }
  done
  if [ -f "$dir/glusterd.pid" ]; then
    cli volume stop "$vol" force >/dev/null 2>&1
    cli volume delete "$vol" >/dev/null 2>&1
  fi
  for pidfile in "$dir"/*.pid "$dir"/work/vols/*/run/*.pid; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile" 2>/dev/null) && [ -n "$pid" ] && kill "$pid" 2>/dev/null
  done
  sleep 0.5
  for pidfile in "$dir"/*.pid "$dir"/work/vols/*/run/*.pid; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile" 2>/dev/null) && [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  done
  # The logs stay for a run that failed.
  [ -d "$dir" ] && find "$dir" -mindepth 1 -maxdepth 1 ! -name log -exec rm -rf {} + 2>/dev/null
  return 0
}

fail() { echo "cluster soak: no GlusterFS volume here: $*" >&2; down >/dev/null 2>&1; exit 1; }

up() {
  command -v glusterd >/dev/null || fail "glusterd is not installed (apt-get install glusterfs-server glusterfs-client)"
  [ "$(id -u)" -eq 0 ] || fail "mounting a GlusterFS volume needs root"
  [ -c /dev/fuse ] || fail "/dev/fuse is missing: no FUSE here"
  down >/dev/null 2>&1
  mkdir -p "$dir/work" "$dir/brick" "$dir/mnt1" "$dir/mnt2" "$dir/log"
  sed -e "s|option working-directory .*|option working-directory $dir/work|" \
      /etc/glusterfs/glusterd.vol > "$dir/glusterd.vol"
  glusterd -f "$dir/glusterd.vol" -p "$dir/glusterd.pid" -l "$dir/log/glusterd.log" \
    || fail "glusterd did not start (log: $dir/log/glusterd.log)"
  for _ in $(seq 50); do cli volume list >/dev/null 2>&1 && break; sleep 0.2; done
  host=$(hostname)
  cli volume create "$vol" "$host:$dir/brick" force >/dev/null || fail "volume create failed"
  if [ "$settings" = guide ]; then
    cli volume set "$vol" performance.quick-read off >/dev/null
    cli volume set "$vol" performance.io-cache off >/dev/null
    cli volume set "$vol" performance.read-ahead off >/dev/null
    cli volume set "$vol" performance.stat-prefetch off >/dev/null
    cli volume set "$vol" performance.open-behind off >/dev/null
    cli volume set "$vol" performance.write-behind off >/dev/null
    cli volume set "$vol" performance.readdir-ahead off >/dev/null
  fi
  if [ "$settings" = invalidation ]; then
    cli volume set "$vol" features.cache-invalidation on >/dev/null
    cli volume set "$vol" performance.cache-invalidation on >/dev/null
  fi
  cli volume start "$vol" >/dev/null || fail "volume start failed"
  opts=""
  [ "$settings" = guide ] && opts="-o attribute-timeout=0,entry-timeout=0,negative-timeout=0"
  # The brick takes a moment to listen.
  for m in mnt1 mnt2; do
    ok=""
    for _ in $(seq 30); do
      mount -t glusterfs $opts -o log-file="$dir/log/$m.log" "$host:/$vol" "$dir/$m" 2>/dev/null && { ok=1; break; }
      sleep 0.3
    done
    [ -n "$ok" ] || fail "mounting $vol on $dir/$m failed (log: $dir/log/$m.log)"
  done
  chmod 1777 "$dir/mnt1"
  echo "$dir/mnt1 $dir/mnt2"
}

case "$cmd" in
  up) up ;;
  down) down ;;
  *) echo "gluster_volume.sh: up or down" >&2; exit 2 ;;
esac
