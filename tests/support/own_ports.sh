#!/usr/bin/env bash
# own_ports.sh PROGRAM [ARGS...]: runs a test program that lists every serial
# port of the machine in namespaces of its own: a new pseudo-terminal instance
# (so /dev/pts holds the test's own terminals only), empty lock directories and
# its own process table. Two suites on one machine, or any other program that
# holds a port or a lock file, are then out of its sight. As root it uses mount
# and PID namespaces; another user gets them inside a user namespace. Where
# neither can be made the program runs as it is, beside everything else.
set -euo pipefail

inside() {
  mount --make-rprivate /
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts /dev/pts
  mount --bind /dev/pts/ptmx /dev/ptmx
  local dir
  for dir in /run/lock /var/lock /var/lock/lockdev /var/spool/locks /tmp; do
    [ -d "$dir" ] && [ ! -L "$dir" ] && mount -t tmpfs -o mode=1777 tmpfs "$dir"
  done
  exec "$@"
}

if [ "${1:-}" = "--inside" ]; then
  shift
  inside "$@"
fi

self="$(realpath "$0")"
ways=(--mount --pid --kill-child --mount-proc)
[ "$(id -u)" -eq 0 ] || ways=(--user --map-root-user "${ways[@]}")
if unshare "${ways[@]}" true 2>/dev/null; then
  exec unshare "${ways[@]}" bash "$self" --inside "$@"
fi
echo "own_ports.sh: no namespaces here; running with the machine's ports" >&2
exec "$@"
