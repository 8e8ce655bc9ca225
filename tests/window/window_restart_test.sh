#!/usr/bin/env bash
# The installed tool on a real X display against a camera that restarts in the
# middle of a download (vc0706-sim --restart-at): a click on "拍照" gives the
# abandoned line in the result box and leaves the previous rimage.jpg byte for
# byte; the next "拍照", with the camera up again, replaces it with the picture.
#
# window_restart_test.sh --build DIR --close-helper PROGRAM --probe PROGRAM
#                        --artifacts DIR [--keep-work]
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

BUILD="" CLOSE_HELPER="" TEXT_PROBE="" ARTIFACTS="" KEEP_WORK=0
while (($#)); do
    case "$1" in
    --build) BUILD="$2" && shift ;;
    --close-helper) CLOSE_HELPER="$2" && shift ;;
    --probe) TEXT_PROBE="$2" && shift ;;
    --artifacts) ARTIFACTS="$2" && shift ;;
    --keep-work) KEEP_WORK=1 ;;
    *) echo "unknown argument: $1" >&2 && exit 2 ;;
    esac
    shift
done
if [ -z "$BUILD" ] || [ ! -x "$CLOSE_HELPER" ] || [ ! -x "$TEXT_PROBE" ] || [ -z "$ARTIFACTS" ]; then
    echo "usage: $0 --build DIR --close-helper PROGRAM --probe PROGRAM --artifacts DIR" \
        "[--keep-work]" >&2
    exit 2
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vc0706-window.XXXXXX")"
source "$HERE/x_session.sh"
source "$HERE/tool_session.sh"

begin_session

step "install, picture, Xvfb"
install_tool
PICTURE="$WORK/served.jpg"
convert -size 320x240 plasma:fractal -seed 7 -quality 90 "$PICTURE"
PICTURE_SIZE=$(stat -c %s "$PICTURE")
((PICTURE_SIZE > 4096)) || fail "the served picture is too small ($PICTURE_SIZE bytes)"
start_xvfb

step "a camera that restarts when a read reaches address 3000"
start_sim --image "$PICTURE" --restart-at 3000

step "the tool, with a previous rimage.jpg in its directory"
mkdir -p "$WORK/run"
printf 'the previous picture' >"$WORK/run/rimage.jpg"
cp "$WORK/run/rimage.jpg" "$WORK/previous.jpg"
start_tool "$PREFIX/bin/vc0706-tool"
IMAGE_FILE="$RUN_DIR/rimage.jpg"
open_port "$SIM_DEVICE"

step "click \"拍照\": the camera restarts in the second chunk"
click_control "$FORM1" "$SNAPSHOT_BUTTON"
wait_until 120 "control 03 after the restart" log_has '56 00 36 01 03'
LINE="the camera restarted during the download: capture abandoned"
wait_until 30 "\"$LINE\" in the result box" result_box_has "$LINE"
cmp "$IMAGE_FILE" "$WORK/previous.jpg" || fail "rimage.jpg changed: $(stat -c %s "$IMAGE_FILE") bytes"
[ "$(ls -A "$RUN_DIR")" = "rimage.jpg" ] || fail "files other than rimage.jpg left: $(ls -A "$RUN_DIR")"

step "click \"拍照\" again: the camera is up, the picture replaces the file"
click_control "$FORM1" "$SNAPSHOT_BUTTON"
second_resume() { (($(log_count '56 00 36 01 03') >= 2)); }
wait_until 120 "a second control 03" second_resume
wait_until 30 "rimage.jpg is the served picture" cmp -s "$IMAGE_FILE" "$PICTURE"
[ "$(ls -A "$RUN_DIR")" = "rimage.jpg" ] || fail "files other than rimage.jpg left: $(ls -A "$RUN_DIR")"

step "close the main window"
"$CLOSE_HELPER" "$FORM1" || fail "close request not delivered"
expect_clean_end TOOL_PID "the tool" "after the close request"
kill -TERM "$SIM_PID"
expect_clean_end SIM_PID "vc0706-sim" "after SIGTERM"
echo "PASS"
