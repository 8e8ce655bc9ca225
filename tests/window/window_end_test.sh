#!/usr/bin/env bash
# The installed tool on a real X display ends cleanly while it is busy: a
# window-manager close request during continuous capture or motion detection,
# and SIGTERM, SIGINT or SIGHUP in the middle of a snapshot's download. The
# tool must exit with status 0 within a few seconds; after a signal the port's
# lock file is gone, no temporary file is left, the previous rimage.jpg is as
# it was, and the camera has been told to resume.
#
# window_end_test.sh --build DIR --close-helper PROGRAM --artifacts DIR
#                    --case close-continuous|close-motion|signal-TERM|signal-INT|signal-HUP
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

BUILD="" CLOSE_HELPER="" ARTIFACTS="" CASE=""
while (($#)); do
    case "$1" in
    --build) BUILD="$2" && shift ;;
    --close-helper) CLOSE_HELPER="$2" && shift ;;
    --artifacts) ARTIFACTS="$2" && shift ;;
    --case) CASE="$2" && shift ;;
    *) echo "unknown argument: $1" >&2 && exit 2 ;;
    esac
    shift
done
if [ -z "$BUILD" ] || [ ! -x "$CLOSE_HELPER" ] || [ -z "$ARTIFACTS" ] ||
    [[ ! "$CASE" =~ ^(close-continuous|close-motion|signal-(TERM|INT|HUP))$ ]]; then
    echo "usage: $0 --build DIR --close-helper PROGRAM --artifacts DIR" \
        "--case close-continuous|close-motion|signal-TERM|signal-INT|signal-HUP" >&2
    exit 2
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vc0706-window-end.XXXXXX")"
source "$HERE/x_session.sh"
source "$HERE/tool_session.sh"

begin_session

install_tool
start_xvfb
# Slow reads make the download long enough to be caught in the middle.
start_sim --reply-delay 32:300
start_tool "$PREFIX/bin/vc0706-tool"
open_port "$SIM_DEVICE"

# The lock file of the port, where this system keeps them (none when no lock
# directory is writable).
PORT_LOCK="" LOCK_NAME="${SIM_DEVICE#/dev/}"
LOCK_NAME="LCK..${LOCK_NAME//\//_}"
for dir in /var/lock /run/lock /tmp; do
    if [ -e "$dir/$LOCK_NAME" ]; then PORT_LOCK="$dir/$LOCK_NAME" && break; fi
done
echo "port lock: ${PORT_LOCK:-none found while the port is open}"

case "$CASE" in
close-continuous)
    step "click \"连续拍照\", close the window during the second chunk"
    click_control "$FORM1" "$CONTINUOUS_BUTTON"
    wait_until 60 "second chunk requested" log_has '56 00 32 0C 00 0A 00 00 08 00 .*'
    "$CLOSE_HELPER" "$FORM1" || fail "close request not delivered"
    expect_clean_end TOOL_PID "the tool" "after the close request during continuous capture"
    # The capture under way completes (the stop click's rule), then the tool ends.
    [ "$(log_count '56 00 36 01 03')" -ge 1 ] || fail "the camera was not told to resume"
    ;;
close-motion)
    step "click \"移动检测状态\", close the window while it waits for motion"
    click_control "$FORM1" "$MOTION_BUTTON"
    wait_until 30 "detection switched on" log_has '56 00 37 01 01'
    sleep 1
    "$CLOSE_HELPER" "$FORM1" || fail "close request not delivered"
    expect_clean_end TOOL_PID "the tool" "after the close request during motion detection"
    log_has '56 00 37 01 00' || fail "detection was not switched off, as the stop click does"
    ;;
signal-*)
    SIGNAL="${CASE#signal-}"
    step "click \"拍照\" with an earlier rimage.jpg in place, SIG$SIGNAL during the download"
    printf 'the previous picture' >"$RUN_DIR/rimage.jpg"
    click_control "$FORM1" "$SNAPSHOT_BUTTON"
    wait_until 60 "third chunk requested" log_has '56 00 32 0C 00 0A 00 00 10 00 .*'
    kill -"$SIGNAL" "$TOOL_PID"
    expect_clean_end TOOL_PID "the tool" "after SIG$SIGNAL"
    [ "$(cat "$RUN_DIR/rimage.jpg")" = "the previous picture" ] ||
        fail "rimage.jpg changed by the interrupted capture"
    [ "$(ls -A "$RUN_DIR")" = "rimage.jpg" ] || fail "files left in the run directory: $(ls -A "$RUN_DIR")"
    [ "$(tail -n 1 "$SIM_LOG" | cut -d' ' -f2-)" = "RX 56 00 36 01 03" ] ||
        fail "the camera was not told to resume: $(tail -n 1 "$SIM_LOG")"
    if [ -n "$PORT_LOCK" ]; then
        [ ! -e "$PORT_LOCK" ] || fail "the port's lock file $PORT_LOCK was left behind"
    fi
    ;;
esac

kill -TERM "$SIM_PID"
expect_clean_end SIM_PID "vc0706-sim" "after SIGTERM"
echo "PASS"
