#!/usr/bin/env bash
# The installed tool on a real X display, used the way a person uses it: the
# simulated camera runs as a program of its own on a pseudo-terminal; the port
# is opened with a click on the port toggle and picked by keyboard in the
# settings dialog; a click on "通讯检验", then on "拍照". Checks what the camera
# received, rimage.jpg against the picture the camera served, the picture on
# the screen, and that a close request ends the tool. Leaves a screenshot of
# the main window after the snapshot in the artifacts directory.
#
# window_snapshot_test.sh --build DIR --close-helper PROGRAM --artifacts DIR
#                         [--port-by path|com|link] [--keep-work] [--sim-arg ARG]...
# --port-by: type the camera's device path (default), its COM name, or a fixed
# path the simulator links to its line (--link) into the dialog's port field.
# --sim-arg passes ARG on to vc0706-sim (by hand: a fault must make the check fail).
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

BUILD="" CLOSE_HELPER="" ARTIFACTS="" KEEP_WORK=0 SIM_ARGS=() PORT_BY=path
while (($#)); do
    case "$1" in
    --build) BUILD="$2" && shift ;;
    --close-helper) CLOSE_HELPER="$2" && shift ;;
    --artifacts) ARTIFACTS="$2" && shift ;;
    --keep-work) KEEP_WORK=1 ;;
    --port-by) PORT_BY="$2" && shift ;;
    --sim-arg) SIM_ARGS+=("$2") && shift ;;
    *) echo "unknown argument: $1" >&2 && exit 2 ;;
    esac
    shift
done
if [ -z "$BUILD" ] || [ ! -x "$CLOSE_HELPER" ] || [ -z "$ARTIFACTS" ] ||
    [[ ! "$PORT_BY" =~ ^(path|com|link)$ ]]; then
    echo "usage: $0 --build DIR --close-helper PROGRAM --artifacts DIR [--port-by path|com|link]" \
        "[--keep-work] [--sim-arg ARG]..." >&2
    exit 2
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vc0706-window.XXXXXX")"
source "$HERE/x_session.sh"
source "$HERE/tool_session.sh"

IMAGE_LEFT=9 IMAGE_TOP=57    # Image1 at 1,1 in Panel2 at 8,56
IMAGE_WIDTH=640 IMAGE_HEIGHT=480
# The served picture is smaller than the image box, so that the box's edge
# shows whether it is drawn unscaled from the top-left corner.
PICTURE_WIDTH=560 PICTURE_HEIGHT=420

begin_session

step "install into a fresh prefix"
install_tool
DESKTOP="$PREFIX/share/applications/vc0706-tool.desktop"
[ -f "$DESKTOP" ] || fail "no desktop entry at $DESKTOP"
[ "$(head -n 1 "$DESKTOP")" = "[Desktop Entry]" ] || fail "desktop entry lacks its [Desktop Entry] group"
grep -qx 'Type=Application' "$DESKTOP" || fail "desktop entry is not Type=Application"
grep -qE '^Name=.+' "$DESKTOP" || fail "desktop entry has no Name"
EXEC_LINE="$(sed -n 's/^Exec=//p' "$DESKTOP" | head -n 1)"
[ -n "$EXEC_LINE" ] || fail "desktop entry has no Exec"
# The Exec line as a launcher runs it: field codes dropped, found on PATH.
read -ra EXEC_WORDS <<<"$EXEC_LINE"
LAUNCH=()
for word in "${EXEC_WORDS[@]}"; do [[ "$word" == %* ]] || LAUNCH+=("$word"); done
LAUNCHED="$(PATH="$PREFIX/bin:$PATH" command -v "${LAUNCH[0]}")" || fail "Exec=${LAUNCH[0]} not found"
[ "$LAUNCHED" = "$PREFIX/bin/vc0706-tool" ] ||
    fail "Exec=$EXEC_LINE starts $LAUNCHED, not the installed tool"

step "picture for the simulated camera"
PICTURE="$WORK/served.jpg"
convert -size "${PICTURE_WIDTH}x${PICTURE_HEIGHT}" radial-gradient:'#fff3c4'-'#1b4f72' \
    -fill '#e74c3c' -draw 'circle 175,190 175,100' \
    -fill '#27ae60' -draw 'rectangle 320,110 500,290' \
    -fill '#f1c40f' -draw 'polygon 90,380 290,380 190,260' \
    -fill none -stroke white -strokewidth 6 -draw 'ellipse 400,340 130,50 0,360' \
    -quality 85 "$PICTURE"
PICTURE_SIZE=$(stat -c %s "$PICTURE")
convert "$PICTURE" "$WORK/served.png"
echo "picture ${PICTURE_WIDTH}x${PICTURE_HEIGHT}, $PICTURE_SIZE bytes"

step "Xvfb"
start_xvfb
echo "display $DISPLAY"

step "simulated camera"
LINK="$WORK/camera"
[ "$PORT_BY" = link ] && SIM_ARGS+=(--link "$LINK")
start_sim --image "$PICTURE" ${SIM_ARGS[@]+"${SIM_ARGS[@]}"}
case "$PORT_BY" in
com) PORT_TEXT="$SIM_COM" ;;
link)
    [ "$(readlink "$LINK")" = "$SIM_DEVICE" ] || fail "$LINK is no link to $SIM_DEVICE"
    PORT_TEXT="$LINK"
    ;;
*) PORT_TEXT="$SIM_DEVICE" ;;
esac

step "the installed tool, started as its desktop entry says"
start_tool "${LAUNCH[@]}"
[ "$(readlink -f "/proc/$TOOL_PID/exe")" = "$(readlink -f "$PREFIX/bin/vc0706-tool")" ] ||
    fail "the process showing Form1 is not the installed tool"

step "the main window as the X server has it"
INFO="$(xwininfo -id "$FORM1")"
for expected in 'Absolute upper-left X:  360' 'Absolute upper-left Y:  52' \
    'Width: 801' 'Height: 690'; do
    grep -qF "$expected" <<<"$INFO" || fail "main window: expected \"$expected\" in:$INFO"
done
HINTS="$(xprop -id "$FORM1" WM_NORMAL_HINTS _MOTIF_WM_HINTS WM_PROTOCOLS)"
grep -q 'minimum size: 801 by 690' <<<"$HINTS" || fail "main window can shrink: $HINTS"
grep -q 'maximum size: 801 by 690' <<<"$HINTS" || fail "main window can grow: $HINTS"
# Motif hints: flags, functions, decorations; bit 4 of functions and bit 6 of
# decorations are the maximize function and box.
if [[ "$HINTS" =~ _MOTIF_WM_HINTS\([A-Z_]+\)\ =\ (0x[0-9a-f]+),\ (0x[0-9a-f]+),\ (0x[0-9a-f]+) ]]; then
    flags=$((BASH_REMATCH[1])) functions=$((BASH_REMATCH[2])) decorations=$((BASH_REMATCH[3]))
    ((!(flags & 1) || !(functions & 0x10))) || fail "main window offers maximizing: $HINTS"
    ((!(flags & 2) || !(decorations & 0x40))) || fail "main window has a maximize box: $HINTS"
else
    fail "main window sets no Motif hints, so a window manager gives it a maximize box: $HINTS"
fi
grep -q 'WM_DELETE_WINDOW' <<<"$HINTS" || fail "main window takes no close request: $HINTS"

region_png "$FORM1" "$RESULT_BOX" "$WORK/result-box-empty.png"
RIGHT_OF_PICTURE="$((IMAGE_LEFT + PICTURE_WIDTH)),$IMAGE_TOP,$((IMAGE_WIDTH - PICTURE_WIDTH)),$IMAGE_HEIGHT"
BELOW_PICTURE="$IMAGE_LEFT,$((IMAGE_TOP + PICTURE_HEIGHT)),$PICTURE_WIDTH,$((IMAGE_HEIGHT - PICTURE_HEIGHT))"
region_png "$FORM1" "$RIGHT_OF_PICTURE" "$WORK/right-of-picture-before.png"
region_png "$FORM1" "$BELOW_PICTURE" "$WORK/below-picture-before.png"

step "open the port: click \"打开串口1\", type $PORT_TEXT into the port field, End, Enter"
open_port "$PORT_TEXT"

step "click \"通讯检验\""
click_control "$FORM1" "$CHECK_BUTTON"
wait_until 30 "check frame at the camera" log_has '56 00 11 00'
wait_until 30 "result line in the result box" \
    region_differs "$FORM1" "$RESULT_BOX" "$WORK/result-box-empty.png"

step "click \"拍照\""
click_control "$FORM1" "$SNAPSHOT_BUTTON"
IMAGE_FILE="$RUN_DIR/rimage.jpg"
capture_done() {
    process_alive "$TOOL_PID" || fail "the tool ended: $(cat "$WORK/tool.out")"
    log_has '56 00 36 01 03' && [ -f "$IMAGE_FILE" ] &&
        [ "$(stat -c %s "$IMAGE_FILE")" -eq "$PICTURE_SIZE" ]
}
wait_until 180 "finished capture (control 03 sent, rimage.jpg of $PICTURE_SIZE bytes)" capture_done

step "rimage.jpg against the served picture"
cmp "$IMAGE_FILE" "$PICTURE" || fail "rimage.jpg differs from the picture the camera served"
[ "$(identify -format '%m %wx%h' "$IMAGE_FILE")" = "JPEG ${PICTURE_WIDTH}x${PICTURE_HEIGHT}" ] ||
    fail "rimage.jpg is not a ${PICTURE_WIDTH}x${PICTURE_HEIGHT} JPEG"
[ "$(ls -A "$RUN_DIR")" = "rimage.jpg" ] || fail "files other than rimage.jpg written: $(ls -A "$RUN_DIR")"

step "frames the camera received, in order"
hex4() { printf '%02X %02X %02X %02X' $((($1 >> 24) & 255)) $((($1 >> 16) & 255)) $((($1 >> 8) & 255)) $(($1 & 255)); }
{
    echo "RX 56 00 11 00"
    echo "RX 56 00 36 01 00"
    echo "RX 56 00 34 01 00"
    for ((address = 0; address < PICTURE_SIZE; address += 2048)); do
        count=$((PICTURE_SIZE - address < 2048 ? PICTURE_SIZE - address : 2048))
        echo "RX 56 00 32 0C 00 0A $(hex4 "$address") $(hex4 "$count") 0B B8"
    done
    echo "RX 56 00 36 01 03"
} >"$WORK/frames-expected.txt"
cut -d' ' -f2- "$SIM_LOG" >"$WORK/frames-received.txt"
diff -u "$WORK/frames-expected.txt" "$WORK/frames-received.txt" ||
    fail "the camera received other frames than one check and one snapshot"
echo "$(wc -l <"$WORK/frames-received.txt") frames, $(((PICTURE_SIZE + 2047) / 2048)) reads"

step "the picture on the screen"
PICTURE_AREA="$IMAGE_LEFT,$IMAGE_TOP,$PICTURE_WIDTH,$PICTURE_HEIGHT"
# A few pixels of slack for rounding differences between the two decoders.
wait_until 60 "picture drawn at the image box's top-left corner" \
    region_matches "$FORM1" "$PICTURE_AREA" "$WORK/served.png" 50
region_png "$FORM1" "$PICTURE_AREA" "$WORK/picture-on-screen.png"
echo "picture on the screen: $(differing_pixels "$WORK/picture-on-screen.png" "$WORK/served.png" 0) of $((PICTURE_WIDTH * PICTURE_HEIGHT)) pixels differ from ImageMagick's decoding of the file"
region_png "$FORM1" "$RIGHT_OF_PICTURE" "$WORK/right-of-picture-after.png"
region_png "$FORM1" "$BELOW_PICTURE" "$WORK/below-picture-after.png"
for side in right-of-picture below-picture; do
    count=$(differing_pixels "$WORK/$side-before.png" "$WORK/$side-after.png" 0)
    [ "$count" = 0 ] || fail "image box $side changed by the snapshot ($count pixels): picture scaled or misplaced"
done
window_png "$FORM1" "$ARTIFACTS/window-snapshot.png"
echo "screenshot: $ARTIFACTS/window-snapshot.png"

[ "$(stat -c %s "$IMAGE_FILE")" -eq "$PICTURE_SIZE" ] || fail "rimage.jpg changed size after the capture"

if [ "$PORT_BY" = link ]; then
    # The adapter comes back under another device number while another device
    # has taken its old one: the next opening must follow the link as typed.
    step "close the port, unplug the camera, another device on its old number"
    region_png "$FORM1" "$PORT_TOGGLE" "$WORK/port-toggle-open.png"
    click_control "$FORM1" "$PORT_TOGGLE"
    wait_until 30 "port toggle back to \"打开串口1\"" \
        region_differs "$FORM1" "$PORT_TOGGLE" "$WORK/port-toggle-open.png"
    kill -TERM "$SIM_PID"
    expect_clean_end SIM_PID "vc0706-sim" "after SIGTERM"
    OLD_DEVICE="$SIM_DEVICE"
    mv "$SIM_LOG" "$WORK/sim-first.log"
    mv "$WORK/sim.out" "$WORK/sim-first.out"
    DECOY_LOG="$WORK/decoy.log"
    "$PREFIX/bin/vc0706-sim" --log "$DECOY_LOG" </dev/null >"$WORK/decoy.out" 2>"$WORK/decoy.err" &
    MORE_PIDS=($!)
    wait_until 30 "port announcement from the decoy" grep -q '^VC0706 simulator on ' "$WORK/decoy.out"
    echo "decoy: $(head -n 1 "$WORK/decoy.out") (the camera was on $OLD_DEVICE)"
    start_sim --image "$PICTURE" --link "$LINK"
    [ "$(readlink "$LINK")" = "$SIM_DEVICE" ] || fail "$LINK is no link to $SIM_DEVICE"
    [ "$SIM_DEVICE" != "$OLD_DEVICE" ] || echo "note: the camera came back on its old number"

    step "open the port again: the dialog shows the link as typed; Enter"
    click_control "$FORM1" "$PORT_TOGGLE"
    wait_until 30 "modal settings dialog" settings_dialog
    timeout 20 xdotool windowfocus --sync "$DIALOG" || fail "keyboard focus did not move to the dialog"
    xdotool key Return
    wait_until 30 "closing of the settings dialog" window_gone "$DIALOG"
    click_control "$FORM1" "$CHECK_BUTTON"
    wait_until 30 "check frame at the camera behind the link" log_has '56 00 11 00'
    [ -s "$DECOY_LOG" ] && fail "the device on the camera's old number was opened: $(cat "$DECOY_LOG")"
    stop_process "${MORE_PIDS[0]}"
    MORE_PIDS=()
fi

step "close the main window"
"$CLOSE_HELPER" "$FORM1" || fail "close request not delivered"
expect_clean_end TOOL_PID "the tool" "after the close request"

step "stop the simulated camera"
kill -TERM "$SIM_PID"
expect_clean_end SIM_PID "vc0706-sim" "after SIGTERM"
[ -e "$LINK" ] || [ -L "$LINK" ] && fail "vc0706-sim left its link $LINK"
echo "PASS"
