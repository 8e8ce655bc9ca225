#!/usr/bin/env bash
# The installed tool on a real X display: one camera exchange at a time while
# a capture or a mode runs, and a motion detection the camera does not switch
# on. The simulated camera answers each picture read 300 ms late and ignores
# the first motion switch-on. In one session, by real clicks:
#   1. "移动检测状态" with the switch-on unanswered: the mode ends by itself and
#      says so in the result box; started again it runs until stopped.
#   2. "拍照": during the download only the port toggle and the monitor can be
#      clicked; a click on "移动检测状态" sends nothing; the picture is whole.
#   3. "连续拍照": during the download only its stop can be clicked, and after
#      the stop nothing until the loop has ended; one whole capture is made.
#
# window_modes_test.sh --build DIR --artifacts DIR
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

BUILD="" ARTIFACTS=""
while (($#)); do
    case "$1" in
    --build) BUILD="$2" && shift ;;
    --artifacts) ARTIFACTS="$2" && shift ;;
    *) echo "unknown argument: $1" >&2 && exit 2 ;;
    esac
    shift
done
if [ -z "$BUILD" ] || [ -z "$ARTIFACTS" ]; then
    echo "usage: $0 --build DIR --artifacts DIR" >&2
    exit 2
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vc0706-window-modes.XXXXXX")"
source "$HERE/x_session.sh"
source "$HERE/tool_session.sh"

begin_session

# The caption's area of a button, inside the frame its focus and hover change.
caption_of() {
    local x y w h
    IFS=, read -r x y w h <<<"$1"
    echo "$((x + 6)),$((y + 6)),$((w - 12)),$((h - 12))"
}

# button_enabled RECT: its caption is drawn in the dark enabled text colour,
# not in the light grey of a disabled button.
button_enabled() {
    local now="$WORK/button-now.png" darkest
    region_png "$FORM1" "$(caption_of "$1")" "$now" || return 1
    darkest=$(convert "$now" -colorspace Gray -format '%[fx:int(100*minima)]' info:)
    ((darkest < 30))
}
button_disabled() { ! button_enabled "$1"; }

# expect_enabled NAME RECT / expect_disabled NAME RECT
expect_enabled() { button_enabled "$2" || fail "\"$1\" is disabled $WHEN"; }
expect_disabled() { button_disabled "$2" || fail "\"$1\" can be clicked $WHEN"; }

# shows REFERENCE RECT: the button's caption area looks as it did in REFERENCE.
shows() { region_matches "$FORM1" "$(caption_of "$2")" "$1" 20; }

# Away from every control, so that no button is drawn hovered.
pointer_away() { xdotool mousemove 5 5; }

# frames_since MARK: the frames the camera received after line MARK of its log.
frames_since() { tail -n +"$(($1 + 1))" "$SIM_LOG" | cut -d' ' -f2-; }
log_lines() { wc -l <"$SIM_LOG"; }
# received_since MARK REGEX: the camera received such a frame after line MARK.
received_since() { frames_since "$1" | grep -qE "^RX $2\$"; }

no_box_shown() {
    local w
    for w in $(xdotool search --all --pid "$TOOL_PID" --name '' 2>/dev/null); do
        [ "$w" = "$FORM1" ] && continue
        window_viewable "$w" && fail "a box was shown: $(xdotool getwindowname "$w")"
    done
    return 0
}

hex4() { printf '%02X %02X %02X %02X' $((($1 >> 24) & 255)) $((($1 >> 16) & 255)) $((($1 >> 8) & 255)) $(($1 & 255)); }
# The frames of one whole capture of the served picture.
capture_frames() {
    echo "RX 56 00 36 01 00"
    echo "RX 56 00 34 01 00"
    local address count
    for ((address = 0; address < PICTURE_SIZE; address += 2048)); do
        count=$((PICTURE_SIZE - address < 2048 ? PICTURE_SIZE - address : 2048))
        echo "RX 56 00 32 0C 00 0A $(hex4 "$address") $(hex4 "$count") 0B B8"
    done
    echo "RX 56 00 36 01 03"
}

install_tool
PICTURE="$WORK/served.jpg"
convert -size 240x180 -seed 7 plasma:fractal -quality 92 "$PICTURE"
PICTURE_SIZE=$(stat -c %s "$PICTURE")
((PICTURE_SIZE > 4 * 2048)) || fail "test picture of $PICTURE_SIZE bytes: too few chunks to click during"
echo "picture of $PICTURE_SIZE bytes, $(((PICTURE_SIZE + 2047) / 2048)) reads"
start_xvfb
start_sim --image "$PICTURE" --motion-interval 0 --reply-delay 32:300 --no-reply 37@1
start_tool "$PREFIX/bin/vc0706-tool"
IMAGE_FILE="$RUN_DIR/rimage.jpg"

pointer_away
WHEN="with the port closed"
expect_disabled "拍照" "$SNAPSHOT_BUTTON"
expect_enabled "移动检测状态" "$MOTION_BUTTON"
region_png "$FORM1" "$(caption_of "$MOTION_BUTTON")" "$WORK/motion-idle.png"
open_port "$SIM_DEVICE"
pointer_away
region_png "$FORM1" "$(caption_of "$CONTINUOUS_BUTTON")" "$WORK/continuous-idle.png"
region_png "$FORM1" "$RESULT_BOX" "$WORK/result-box-empty.png"

step "1. \"移动检测状态\", the switch-on unanswered: the mode ends and says so"
click_control "$FORM1" "$MOTION_BUTTON"
pointer_away
wait_until 30 "switch-on at the camera" log_has '56 00 37 01 01'
wait_until 30 "caption \"移动检测状态\" back" shows "$WORK/motion-idle.png" "$MOTION_BUTTON"
wait_until 10 "line in the result box" region_differs "$FORM1" "$RESULT_BOX" "$WORK/result-box-empty.png"
WHEN="after the mode has ended"
wait_until 10 "\"拍照\" enabled again" button_enabled "$SNAPSHOT_BUTTON"
expect_enabled "移动检测状态" "$MOTION_BUTTON"
no_box_shown
[ "$(log_count '56 00 37 01 00')" = 0 ] || fail "detection switched off: the mode was taken as running"

step "   started again, the switch-on answered: it runs until stopped"
MARK=$(log_lines)
click_control "$FORM1" "$MOTION_BUTTON"
pointer_away
wait_until 30 "second switch-on at the camera" received_since "$MARK" '56 00 37 01 01'
sleep 1.5 # a wait for a report or more
shows "$WORK/motion-idle.png" "$MOTION_BUTTON" && fail "the answered switch-on did not start the mode"
click_control "$FORM1" "$MOTION_BUTTON"
pointer_away
wait_until 30 "switch-off at the camera" received_since "$MARK" '56 00 37 01 00'
wait_until 30 "caption \"移动检测状态\" after the stop" shows "$WORK/motion-idle.png" "$MOTION_BUTTON"
wait_until 10 "\"拍照\" enabled after the stop" button_enabled "$SNAPSHOT_BUTTON"

step "2. \"拍照\": during the download no other exchange can be started"
MARK=$(log_lines)
click_control "$FORM1" "$SNAPSHOT_BUTTON"
pointer_away
wait_until 30 "second chunk requested" log_has '56 00 32 0C 00 0A 00 00 08 00 .*'
WHEN="during a snapshot"
expect_disabled "移动检测状态" "$MOTION_BUTTON"
expect_disabled "连续拍照" "$CONTINUOUS_BUTTON"
expect_disabled "通讯检验" "$CHECK_BUTTON"
expect_enabled "打开串口1" "$PORT_TOGGLE"
click_control "$FORM1" "$MOTION_BUTTON"
pointer_away
wait_until 60 "the camera told to resume" log_has '56 00 36 01 03'
wait_until 10 "\"移动检测状态\" enabled after the snapshot" button_enabled "$MOTION_BUTTON"
capture_frames >"$WORK/expected.txt"
frames_since "$MARK" >"$WORK/received.txt"
diff -u "$WORK/expected.txt" "$WORK/received.txt" || fail "the camera received more than one snapshot"
cmp "$IMAGE_FILE" "$PICTURE" || fail "rimage.jpg differs from the served picture"

step "3. \"连续拍照\": only its stop, then nothing until the loop has ended"
MARK=$(log_lines)
rm -f "$IMAGE_FILE"
click_control "$FORM1" "$CONTINUOUS_BUTTON"
pointer_away
wait_until 30 "second chunk requested" received_since "$MARK" '56 00 32 0C 00 0A 00 00 08 00 .*'
WHEN="during continuous capture"
expect_enabled "停止连续拍照" "$CONTINUOUS_BUTTON"
expect_disabled "移动检测状态" "$MOTION_BUTTON"
expect_disabled "拍照" "$SNAPSHOT_BUTTON"
click_control "$FORM1" "$MOTION_BUTTON"
click_control "$FORM1" "$SNAPSHOT_BUTTON"
click_control "$FORM1" "$CONTINUOUS_BUTTON" # the stop
pointer_away
WHEN="after the stop, with the capture still under way"
sleep 0.3
received_since "$MARK" '56 00 36 01 03' && fail "the capture ended before the stop could be checked"
expect_disabled "连续拍照" "$CONTINUOUS_BUTTON"
click_control "$FORM1" "$CONTINUOUS_BUTTON" # would start a capture inside this one
pointer_away
wait_until 60 "\"连续拍照\" enabled once the loop has ended" button_enabled "$CONTINUOUS_BUTTON"
shows "$WORK/continuous-idle.png" "$CONTINUOUS_BUTTON" || fail "caption not \"连续拍照\" after the stop"
sleep 1 # no capture may follow
capture_frames >"$WORK/expected.txt"
frames_since "$MARK" >"$WORK/received.txt"
diff -u "$WORK/expected.txt" "$WORK/received.txt" ||
    fail "the camera received other frames than one whole capture"
cmp "$IMAGE_FILE" "$PICTURE" || fail "rimage.jpg differs from the served picture"
no_box_shown

kill -TERM "$SIM_PID"
expect_clean_end SIM_PID "vc0706-sim" "after SIGTERM"
echo "PASS"
