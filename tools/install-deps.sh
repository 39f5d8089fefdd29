#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing; with "bench",
# those make bench needs besides; with "soak", the GlusterFS server and client of make soak.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-dev
          libgtest-dev libgmock-dev libncurses-dev libtelnet-dev libvterm-dev strace)
# The tests of the deployment guide, the man pages and the Debian package.
packages+=(socat systemd man-db dpkg-dev file)
case "${1:-}" in
  "") ;;
  bench) packages=(valgrind) ;;
  # The soak's GlusterFS volume, mounted twice as two machines would.
  soak) packages=(glusterfs-server glusterfs-client) ;;
  *) echo "install-deps: '$1' is not a package list (bench, soak)" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: missing ${missing[*]}; run as root" >&2; exit 1; }
  sudo=sudo
fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
