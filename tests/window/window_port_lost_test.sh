#!/usr/bin/env bash
# The installed tool on a real X display when its camera goes away: the
# simulator, a program of its own, is killed while the port is open and idle,
# then, with a second simulator, in the middle of a snapshot's download. Each
# time the tool must show one box, "QzCommDevice: " and the reason, and be
# closed as after a closing: status bar "控制端口:串口关闭1", a click on the
# toggle brings the settings dialog (its caption is "打开串口1"), and the
# command buttons are off, so a later "拍照" click shows nothing. The cut
# download's line in the result box says the port was lost. Texts are read
# from the X selections, as a user copying them gets them.
#
# window_port_lost_test.sh --build DIR --probe PROGRAM --artifacts DIR
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

BUILD="" TEXT_PROBE="" ARTIFACTS=""
while (($#)); do
    case "$1" in
    --build) BUILD="$2" && shift ;;
    --probe) TEXT_PROBE="$2" && shift ;;
    --artifacts) ARTIFACTS="$2" && shift ;;
    *) echo "unknown argument: $1" >&2 && exit 2 ;;
    esac
    shift
done
if [ -z "$BUILD" ] || [ ! -x "$TEXT_PROBE" ] || [ -z "$ARTIFACTS" ]; then
    echo "usage: $0 --build DIR --probe PROGRAM --artifacts DIR" >&2
    exit 2
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vc0706-window-lost.XXXXXX")"
source "$HERE/x_session.sh"
source "$HERE/tool_session.sh"

STATUS_PANEL="0,657,150,33" # the status bar's first panel

begin_session

tool_box() {
    process_alive "$TOOL_PID" || fail "the tool ended: $(cat "$WORK/tool.out")"
    BOX="$(modal_dialog_of "$TOOL_PID")"
}

# box_count: the tool's viewable modal windows now.
box_count() {
    local w n=0
    for w in $(xdotool search --all --pid "$TOOL_PID" --name '' 2>/dev/null); do
        window_viewable "$w" || continue
        xprop -id "$w" _NET_WM_STATE 2>/dev/null | grep -q '_NET_WM_STATE_MODAL' && n=$((n + 1))
    done
    echo "$n"
}

# selected_text: what the primary selection holds.
selected_text() { QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/xdg" "$TEXT_PROBE" selection; }

# kill_camera: SIGKILL, as pulling the adapter ends the line without a word.
kill_camera() {
    kill -KILL "$SIM_PID"
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=""
}

# expect_one_loss_box WHEN: one box with the loss reason for SIM_COM and
# SIM_DEVICE; it is closed with Enter and none follows.
expect_one_loss_box() {
    wait_until 30 "box for the lost port ($1)" tool_box
    window_png "$BOX" "$ARTIFACTS/box-$1.png"
    sleep 1
    [ "$(box_count)" = 1 ] || fail "$(box_count) boxes at once for the lost port ($1)"
    # A triple click on the text selects it whole.
    local height
    height="$(xwininfo -id "$BOX" | sed -n 's/^ *Height: //p')"
    xdotool mousemove --window "$BOX" 60 "$((height / 4))" click --repeat 3 --delay 80 1
    local want="QzCommDevice: $SIM_COM ($SIM_DEVICE): the device went away (unplugged, or its far end closed)"
    local text
    text="$(selected_text)" || fail "the box's text could not be selected ($1)"
    [ "$text" = "$want" ] || fail "box ($1): \"$text\", expected \"$want\""
    timeout 20 xdotool windowfocus --sync "$BOX" || fail "keyboard focus did not move to the box"
    xdotool key Return
    wait_until 30 "closing of the box ($1)" window_gone "$BOX"
    # Whatever was running has ended without a box of its own.
    sleep 2
    [ "$(box_count)" = 0 ] || fail "another box after the one for the lost port ($1)"
}

# expect_closed WHEN: the status bar and the command buttons as after a
# closing, with the buttons off; a "拍照" click shows nothing. Then a new
# camera, and a click on the toggle must bring the settings dialog (so its
# caption reads "打开串口1"), where the new camera's device is entered.
expect_closed() {
    local when="$1"
    shift
    xdotool mousemove 0 0
    wait_until 10 "status bar \"控制端口:串口关闭1\" ($when)" \
        region_matches "$FORM1" "$STATUS_PANEL" "$WORK/status-closed.png" 0
    wait_until 10 "command buttons off ($when)" \
        region_matches "$FORM1" "$CHECK_BUTTON" "$WORK/check-button-closed.png" 0
    region_matches "$FORM1" "$SNAPSHOT_BUTTON" "$WORK/snapshot-button-closed.png" 0 ||
        fail "\"拍照\" enabled after the loss ($when)"
    click_control "$FORM1" "$SNAPSHOT_BUTTON"
    sleep 2
    [ "$(box_count)" = 0 ] || fail "a \"拍照\" click after the loss shows boxes ($when)"
    start_sim "$@"
    enter_port "$SIM_DEVICE"
    wait_until 30 "\"拍照\" enabled after the opening ($when)" \
        region_differs "$FORM1" "$SNAPSHOT_BUTTON" "$WORK/snapshot-button-closed.png"
}

install_tool
start_xvfb
start_sim
start_tool "$PREFIX/bin/vc0706-tool"
region_png "$FORM1" "$SNAPSHOT_BUTTON" "$WORK/snapshot-button-closed.png"
open_port "$SIM_DEVICE"

step "a closing, for the status bar it leaves"
region_png "$FORM1" "$STATUS_PANEL" "$WORK/status-open.png"
click_control "$FORM1" "$PORT_TOGGLE"
wait_until 10 "status bar after the closing" region_differs "$FORM1" "$STATUS_PANEL" "$WORK/status-open.png"
sleep 0.5
region_png "$FORM1" "$STATUS_PANEL" "$WORK/status-closed.png"
enter_port "$SIM_DEVICE"
wait_until 10 "status bar after the opening" region_differs "$FORM1" "$STATUS_PANEL" "$WORK/status-closed.png"

step "kill the camera while the port is open and idle"
kill_camera
expect_one_loss_box idle

step "closed; a second camera, slow to read, opened through the toggle"
expect_closed idle --reply-delay 32:800

step "kill it in the middle of a download"
click_control "$FORM1" "$SNAPSHOT_BUTTON"
wait_until 60 "third chunk requested" log_has '56 00 32 0C 00 0A 00 00 10 00 .*'
kill_camera
expect_one_loss_box download
RESULTS="$(result_box_text)" || fail "the result box's text could not be copied"
echo "result box:"
sed 's/^/  /' <<<"$RESULTS"
LAST="$(tail -n 1 <<<"$RESULTS")"
[ "$LAST" = "read failed at 4096: port lost, capture abandoned" ] ||
    fail "last line of the result box: \"$LAST\""
grep -qx 'read 2048  %[0-9]*' <<<"$RESULTS" || fail "no chunk line before the loss"
step "closed; a third camera opened through the toggle"
expect_closed download
click_control "$FORM1" "$CHECK_BUTTON"
wait_until 30 "check frame at the third camera" log_has '56 00 11 00'

kill -TERM "$TOOL_PID"
expect_clean_end TOOL_PID "the tool" "after SIGTERM"
echo "PASS"
