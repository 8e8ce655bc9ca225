#!/usr/bin/env bash
# What the set-up scripts tell a person before they do anything: scripts/run
# without a usable display, and the install command for a user who is not root.
#   setup_scripts_test.sh SOURCE_DIR
set -uo pipefail
SOURCE="$1"
status=0
fail() { echo "FAIL: $*"; status=1; }

# expect_run <what> <expected text> env...: scripts/run stops at once with status 1.
expect_run() {
  local what="$1" expected="$2"; shift 2
  local out rc=0
  out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" bash "$SOURCE/scripts/run" 2>&1)" || rc=$?
  [ "$rc" -eq 1 ] || fail "$what: status $rc, not 1"
  grep -qF "$expected" <<<"$out" || fail "$what: said '$out'"
  grep -q "installing\|Missing Debian packages" <<<"$out" && fail "$what: went on to install"
}
expect_run "no display" "neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set"
expect_run "stale X display" "DISPLAY is :9999, but no X server listens there" DISPLAY=:9999
expect_run "stale Wayland display" "WAYLAND_DISPLAY is gone-0, but there is no socket" \
  WAYLAND_DISPLAY=gone-0 XDG_RUNTIME_DIR=/nonexistent

# A user who is not root gets the command for sudo and for su -c, apt-get update first.
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
install -m 644 "$SOURCE/scripts/common.sh" "$WORK/common.sh"
chmod 755 "$WORK"
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid nobody --regid nogroup --clear-groups)
rc=0
out="$("${as_user[@]}" bash -c "source '$WORK/common.sh'; install_packages bash no-such-package-here" 2>&1)" || rc=$?
[ "$rc" -eq 1 ] || fail "non-root install: status $rc, not 1"
want="apt-get update && apt-get install -y --no-install-recommends no-such-package-here"
grep -qF "sudo sh -c '$want'" <<<"$out" || fail "non-root install: no sudo line in '$out'"
grep -qF "su -c '$want'" <<<"$out" || fail "non-root install: no su -c line in '$out'"

[ $status -eq 0 ] && echo "setup scripts: all cases pass"
exit $status
