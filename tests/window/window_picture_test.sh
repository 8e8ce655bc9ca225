#!/usr/bin/env bash
# What the main window shows of each capture, on a real X display, in one
# session: the simulated camera serves a good JPEG, a PNG, a JPEG cut in its
# data, an empty frame buffer (length 0) and another good JPEG, one a frame.
# The image box must show the picture just saved or nothing; a picture that
# cannot be shown adds its reason to the result box; length 0 replaces the
# result box's lines with its own and the camera is told to resume (control
# 03) every time. Also: the first status panel shows its whole text at 115200
# and at 256000 baud, and "Reset" looks different disabled and enabled.
# Screenshots of each step are left in the artifacts directory.
#
# window_picture_test.sh --build DIR --probe PROGRAM --artifacts DIR [--keep-work]
# --probe: x-text-probe (reads the clipboard, measures a text in the tool's font).
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

BUILD="" TEXT_PROBE="" ARTIFACTS="" KEEP_WORK=0
while (($#)); do
    case "$1" in
    --build) BUILD="$2" && shift ;;
    --probe) TEXT_PROBE="$2" && shift ;;
    --artifacts) ARTIFACTS="$2" && shift ;;
    --keep-work) KEEP_WORK=1 ;;
    *) echo "unknown argument: $1" >&2 && exit 2 ;;
    esac
    shift
done
if [ -z "$BUILD" ] || [ ! -x "$TEXT_PROBE" ] || [ -z "$ARTIFACTS" ]; then
    echo "usage: $0 --build DIR --probe PROGRAM --artifacts DIR [--keep-work]" >&2
    exit 2
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vc0706-window-picture.XXXXXX")"
source "$HERE/x_session.sh"
source "$HERE/tool_session.sh"
MORE_ARTIFACTS=(result-box.txt)

IMAGE_BOX="9,57,640,480" # Image1 at 1,1 in Panel2 at 8,56
RESET_BUTTON="664,128,129,33"
STATUS_BAR="0,657,801,33"
PICTURE_WIDTH=200 PICTURE_HEIGHT=150
PICTURE_AREA="9,57,$PICTURE_WIDTH,$PICTURE_HEIGHT"
NO_PICTURE="the camera has no picture (length 0)"

begin_session

install_tool

step "pictures for the simulated camera"
picture() { # FILE COLOUR: a small JPEG with shapes on a gradient
    convert -size "${PICTURE_WIDTH}x${PICTURE_HEIGHT}" radial-gradient:'#fff3c4'-"$2" \
        -fill '#e74c3c' -draw 'circle 60,70 60,30' -fill '#27ae60' -draw 'rectangle 110,40 180,110' \
        -quality 90 "$1"
}
picture "$WORK/good-1.jpg" '#1b4f72'
picture "$WORK/good-2.jpg" '#6c3483'
convert "$WORK/good-1.jpg" "$WORK/good-1.png"
convert "$WORK/good-2.jpg" "$WORK/good-2.png"
convert "$WORK/good-2.jpg" "$WORK/served.png" # a PNG, served as it is
head -c "$(($(stat -c %s "$WORK/good-2.jpg") / 2))" "$WORK/good-2.jpg" >"$WORK/cut.jpg"
: >"$WORK/empty.jpg"

start_xvfb
start_sim --baud 0 --image "$WORK/good-1.jpg" --next-image "$WORK/served.png" \
    --next-image "$WORK/cut.jpg" --next-image "$WORK/empty.jpg" --next-image "$WORK/good-2.jpg"
start_tool "$PREFIX/bin/vc0706-tool"

probe() { QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/xdg" "$TEXT_PROBE" "$@"; }

# red_pixels FILE: how many pixels are clearly red (Reset's caption).
red_pixels() {
    convert "$1" -fx '(r>0.6 && g<0.35 && b<0.35) ? 1 : 0' -format '%[fx:round(mean*w*h)]' info:
}

# panel_width: the first status panel's width, from the pixels: where the
# sunken frame of the second panel starts, on a row above the text.
panel_width() {
    region_png "$FORM1" "$STATUS_BAR" "$WORK/status-bar-now.png"
    convert "$WORK/status-bar-now.png" -crop 801x1+0+5 +repage -colorspace gray -depth 8 txt:- |
        awk -F'[,:() ]+' 'NR > 1 { v[$1] = $4 }
            END { for (x = 2; x < 801; x++) if (v[x] == v[0] && v[x - 1] != v[0]) { print x; exit } }'
}

# expect_whole_status TEXT NAME: the first panel is wide enough for TEXT in the
# tool's font, with its frame and indent (2 + 2 pixels), and a screenshot.
expect_whole_status() {
    local needed width
    needed=$(($(probe width "MS Sans Serif" 11 "$1") + 4))
    width="$(panel_width)"
    cp "$WORK/status-bar-now.png" "$ARTIFACTS/status-bar-$2.png"
    echo "first panel $width pixels wide; \"$1\" needs $needed"
    [[ "$width" =~ ^[0-9]+$ ]] || fail "no panel border found in the status bar"
    ((width >= needed)) || fail "status panel of $width pixels cuts \"$1\" ($needed needed)"
    ((width >= 150)) || fail "status panel narrower than 150 pixels"
}

# The text of the result box (Memo2), kept in result-box.txt.
read_result_box() { result_box_text >"$WORK/result-box.txt"; }
result_box_is() { read_result_box && [ "$(cat "$WORK/result-box.txt")" = "$1" ]; }
result_box_ends_with() { read_result_box && [ "$(tail -n 1 "$WORK/result-box.txt")" = "$1" ]; }
box_empty() { region_matches "$FORM1" "$IMAGE_BOX" "$WORK/box-empty.png" 0; }

step "\"Reset\" disabled before the opening"
region_png "$FORM1" "$RESET_BUTTON" "$ARTIFACTS/reset-disabled.png"
region_png "$FORM1" "$IMAGE_BOX" "$WORK/box-empty.png"

step "open the port at 115200"
open_port "$SIM_DEVICE"
wait_until 30 "\"Reset\" drawn enabled" region_differs "$FORM1" "$RESET_BUTTON" "$ARTIFACTS/reset-disabled.png"
region_png "$FORM1" "$RESET_BUTTON" "$ARTIFACTS/reset-enabled.png"
red_disabled=$(red_pixels "$ARTIFACTS/reset-disabled.png")
red_enabled=$(red_pixels "$ARTIFACTS/reset-enabled.png")
echo "red caption pixels: $red_disabled disabled, $red_enabled enabled"
((red_enabled > 20)) || fail "\"Reset\" enabled shows no red caption"
((red_disabled == 0)) || fail "\"Reset\" disabled still shows its red caption ($red_disabled pixels)"
expect_whole_status "控制端口:$SIM_COM: 115200" 115200

# frames_seen REGEX N: the camera received at least N frames matching REGEX.
frames_seen() { (($(log_count "$1") >= $2)); }

captures=0
snapshot() { # WHAT: click "拍照", wait for the length request and the resume
    captures=$((captures + 1))
    step "snapshot $captures: $1"
    click_control "$FORM1" "$SNAPSHOT_BUTTON"
    wait_until 30 "length request of snapshot $captures" frames_seen "56 00 34 01 00" "$captures"
    wait_until 30 "control 03 (camera resumed) after snapshot $captures" \
        frames_seen "56 00 36 01 03" "$captures"
}

snapshot "a good JPEG"
wait_until 30 "the picture in the image box" region_matches "$FORM1" "$PICTURE_AREA" "$WORK/good-1.png" 50
wait_until 30 "the download's last line" result_box_ends_with "read $(($(stat -c %s "$WORK/good-1.jpg") % 2048)) 100%"
window_png "$FORM1" "$ARTIFACTS/1-good.png"

snapshot "a PNG"
wait_until 30 "the reason in the result box" \
    result_box_ends_with "picture not shown: Not a JPEG file: starts with 0x89 0x50"
wait_until 30 "an empty image box" box_empty
window_png "$FORM1" "$ARTIFACTS/2-png.png"

snapshot "a JPEG cut in its data"
wait_until 30 "the reason in the result box" result_box_ends_with "picture not shown: Premature end of JPEG file"
box_empty || fail "the image box shows something for a cut JPEG"
window_png "$FORM1" "$ARTIFACTS/3-cut.png"

snapshot "an empty frame buffer (length 0)"
wait_until 30 "\"$NO_PICTURE\" alone in the result box" result_box_is "$NO_PICTURE"
box_empty || fail "the image box shows something after length 0"
window_png "$FORM1" "$ARTIFACTS/4-length-0.png"

snapshot "a good JPEG again (a new frame after the resume)"
wait_until 30 "the picture in the image box" region_matches "$FORM1" "$PICTURE_AREA" "$WORK/good-2.png" 50
read_result_box || fail "result box not read"
[ "$(head -n 1 "$WORK/result-box.txt")" = "length: $(stat -c %s "$WORK/good-2.jpg")" ] ||
    fail "result box: $(cat "$WORK/result-box.txt")"
cmp "$RUN_DIR/rimage.jpg" "$WORK/good-2.jpg" || fail "rimage.jpg is not the last picture served"
window_png "$FORM1" "$ARTIFACTS/5-good.png"

step "close the port, open it again at 256000"
region_png "$FORM1" "$STATUS_BAR" "$WORK/status-bar-open.png"
click_control "$FORM1" "$PORT_TOGGLE"
wait_until 30 "status \"串口关闭1\"" region_differs "$FORM1" "$STATUS_BAR" "$WORK/status-bar-open.png"
region_png "$FORM1" "$STATUS_BAR" "$WORK/status-bar-closed.png"
enter_port "$SIM_DEVICE" Tab End
wait_until 30 "status after the opening" region_differs "$FORM1" "$STATUS_BAR" "$WORK/status-bar-closed.png"
expect_whole_status "控制端口:$SIM_COM: 256000" 256000
echo "PASS"
