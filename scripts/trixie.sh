#!/usr/bin/env bash
# Runs the README's test command (scripts/test.sh) on Debian 13 (trixie), in a fresh root made
# with debootstrap, as a new owner's machine would: scripts/deps.sh installs everything from
# Debian's registry inside it, then the test command builds and runs every test. Needs root and
# debootstrap on the machine running it.
#
#   scripts/trixie.sh                  the test command in a fresh copy of the cached base root
#   scripts/trixie.sh --base-only      makes the cached base root and stops
#   scripts/trixie.sh -- COMMAND...    COMMAND instead of the test command (in the tree), in a
#                                      root that keeps what the previous run installed
#
# The cache folder (VELMORA_TRIXIE_CACHE, default /var/cache/velmora-trixie) holds:
#   base/       debootstrap's minimal trixie, made once, never changed after
#   archives/   apt's downloaded packages, kept between runs so a run downloads only news
#   run/        the root of the last run: a copy of base/ made fresh for each test command run
#   build/, build-fuzz/  that run's build folders, mounted over the tree's own inside the root
# The source tree is bound read-only at its own path (with the git folder of a worktree), so
# the host's tree and build folders stay as they are. Everything runs in a mount and PID
# namespace of its own: the mounts go when the run ends, and so does every process it left.
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd -P)"
cache="${VELMORA_TRIXIE_CACHE:-/var/cache/velmora-trixie}"
mirror="http://deb.debian.org/debian"

[ "$(id -u)" -eq 0 ] || { echo "trixie: needs root (debootstrap, mounts, chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || {
  echo "trixie: needs debootstrap (apt-get install debootstrap)" >&2
  exit 2
}

base="$cache/base"
if [ ! -f "$base/.velmora-base" ]; then
  echo "trixie: making the base root in $base ($(date +%T))"
  rm -rf "$base"
  mkdir -p "$cache"
  debootstrap --variant=minbase --include=ca-certificates trixie "$base" "$mirror"
  cat >"$base/etc/apt/sources.list" <<EOF
deb $mirror trixie main
deb $mirror trixie-updates main
deb http://deb.debian.org/debian-security trixie-security main
EOF
  # Packages never start their services here: a server started by a package's install
  # (PostgreSQL's cluster, the print service) would outlive the run and share the host's
  # network. The tests start their own.
  printf '#!/bin/sh\nexit 101\n' >"$base/usr/sbin/policy-rc.d"
  chmod 755 "$base/usr/sbin/policy-rc.d"
  touch "$base/.velmora-base"
  echo "trixie: base root ready ($(date +%T))"
fi
[ "${1:-}" != --base-only ] || exit 0

root="$cache/run"
if [ "${1:-}" = -- ]; then
  shift
  (($#)) || { echo "trixie: -- needs a command" >&2; exit 2; }
  [ -d "$root" ] || cp -a "$base" "$root"
else
  (($# == 0)) || { echo "usage: scripts/trixie.sh [--base-only | -- COMMAND...]" >&2; exit 2; }
  rm -rf "$root" "$cache/build" "$cache/build-fuzz"
  cp -a "$base" "$root"
  set -- bash scripts/test.sh
fi
mkdir -p "$cache/archives/partial" "$cache/build" "$cache/build-fuzz" "$src/build" "$src/build-fuzz"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The git folder of a worktree lies outside the tree; git inside needs it at the same path.
git_common="$(git -C "$src" rev-parse --path-format=absolute --git-common-dir)"
binds=("$src")
[[ $git_common == "$src"/* ]] || binds+=("$git_common")

# Inside the new namespaces (pid 1 of its own): the mounts, then the command in the root.
# shellcheck disable=SC2016  # the inner bash expands its own variables
inner='
set -euo pipefail
mapfile -t binds <<<"$binds_text"
mount --make-rprivate /
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" 2>/dev/null ||
  mount --bind /dev/pts "$root/dev/pts"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
for dir in "${binds[@]}"; do
  mkdir -p "$root$dir"
  mount --bind "$dir" "$root$dir"
  mount -o remount,bind,ro "$root$dir"
done
mount --bind "$cache/build" "$root$src/build"
mount --bind "$cache/build-fuzz" "$root$src/build-fuzz"
exec chroot "$root" env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c "cd \"\$1\" && shift && exec \"\$@\"" inner "$src" "$@"
'
export root cache src
binds_text="$(printf '%s\n' "${binds[@]}")"
export binds_text
echo "trixie: running '$*' in $root ($(date +%T))"
start=$SECONDS
status=0
unshare --mount --pid --fork --kill-child bash -c "$inner" \
  inner "$@" || status=$?
echo "trixie: '$*' ended with status $status after $((SECONDS - start)) s ($(date +%T))"
exit "$status"
