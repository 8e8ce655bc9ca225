#!/usr/bin/env bash
# The installed tool on a real X display, its start directory a shared sticky
# folder (mode 1777, as /tmp): a click on "拍照" where rimage.jpg cannot be
# written shows the "File Error" box and one line in the result box (Memo2)
# with the reason, and writes nothing. Cases: a directory at rimage.jpg; run
# as root, a link planted there by another user (nobody) to a file of root's,
# and one that dangles; the start directory deleted. The box is known by its title (its text is checked
# offscreen by tests/snapshot) and saved as a screenshot; Memo2's text is read
# through the clipboard (Ctrl+A, Ctrl+C, as a person copies it).
#
# window_file_error_test.sh --build DIR --close-helper PROGRAM --probe PROGRAM --artifacts DIR
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

BUILD="" CLOSE_HELPER="" TEXT_PROBE="" ARTIFACTS=""
while (($#)); do
    case "$1" in
    --build) BUILD="$2" && shift ;;
    --close-helper) CLOSE_HELPER="$2" && shift ;;
    --probe) TEXT_PROBE="$2" && shift ;;
    --artifacts) ARTIFACTS="$2" && shift ;;
    *) echo "unknown argument: $1" >&2 && exit 2 ;;
    esac
    shift
done
if [ -z "$BUILD" ] || [ ! -x "$CLOSE_HELPER" ] || [ ! -x "$TEXT_PROBE" ] ||
    [ -z "$ARTIFACTS" ]; then
    echo "usage: $0 --build DIR --close-helper PROGRAM --probe PROGRAM --artifacts DIR" >&2
    exit 2
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vc0706-window-file.XXXXXX")"
source "$HERE/x_session.sh"
source "$HERE/tool_session.sh"

begin_session

step "install into a fresh prefix; the start directory shared and sticky"
install_tool
RUN_DIR="$WORK/run"
mkdir -p "$RUN_DIR"
chmod 1777 "$RUN_DIR"
convert -size 64x48 gradient:'#2e86c1'-'#f4d03f' -quality 85 "$WORK/served.jpg"

start_xvfb
start_sim --image "$WORK/served.jpg"
start_tool "$PREFIX/bin/vc0706-tool"
open_port "$SIM_DEVICE"

tool_box() {
    process_alive "$TOOL_PID" || fail "the tool ended: $(cat "$WORK/tool.out")"
    BOX="$(modal_dialog_of "$TOOL_PID")"
}

# expect_file_error CASE REASON: a click on "拍照" shows the box, and Memo2
# ends with "cannot write rimage.jpg: REASON"; the camera was told to resume.
expect_file_error() {
    local resumes
    resumes=$(log_count '56 00 36 01 03')
    click_control "$FORM1" "$SNAPSHOT_BUTTON"
    wait_until 60 "box after the snapshot ($1)" tool_box
    [ "$(xdotool getwindowname "$BOX")" = "File Error" ] ||
        fail "box titled \"$(xdotool getwindowname "$BOX")\", not \"File Error\" ($1)"
    window_png "$BOX" "$ARTIFACTS/box-$1.png"
    timeout 20 xdotool windowfocus --sync "$BOX" || fail "keyboard focus did not move to the box"
    xdotool key Return
    wait_until 30 "closing of the box" window_gone "$BOX"
    wait_until 20 "Memo2 line \"cannot write rimage.jpg: $2\" ($1)" \
        result_box_has "cannot write rimage.jpg: $2"
    (($(log_count '56 00 36 01 03') > resumes)) || fail "the camera was not told to resume ($1)"
    echo "box and Memo2 line: cannot write rimage.jpg: $2"
}

# only_in_run NAME: the start directory holds NAME and nothing else.
only_in_run() {
    [ "$(ls -A "$RUN_DIR")" = "$1" ] || fail "the start directory holds: $(ls -A "$RUN_DIR")"
}

step "a directory at rimage.jpg"
mkdir "$RUN_DIR/rimage.jpg"
expect_file_error directory "Is a directory"
only_in_run rimage.jpg
[ -d "$RUN_DIR/rimage.jpg" ] && [ -z "$(ls -A "$RUN_DIR/rimage.jpg")" ] ||
    fail "something was written into the directory"
rmdir "$RUN_DIR/rimage.jpg"

if [ "$(id -u)" = 0 ] && id nobody >/dev/null 2>&1; then
    LINK_REASON="a symbolic link of another user in a shared sticky folder, not followed"
    ROOTS_FILE="$WORK/roots-file"
    echo "root's own file" >"$ROOTS_FILE"
    for target in "$ROOTS_FILE" "$WORK/made-by-the-link"; do
        step "rimage.jpg a link of nobody's to $target"
        ln -s "$target" "$RUN_DIR/rimage.jpg"
        chown -h nobody "$RUN_DIR/rimage.jpg"
        expect_file_error "link-to-$(basename "$target")" "$LINK_REASON"
        only_in_run rimage.jpg
        [ "$(readlink "$RUN_DIR/rimage.jpg")" = "$target" ] || fail "the link changed"
        rm "$RUN_DIR/rimage.jpg"
    done
    [ "$(cat "$ROOTS_FILE")" = "root's own file" ] || fail "root's file was changed through the link"
    [ -e "$WORK/made-by-the-link" ] && fail "the dangling link's target was made"
else
    echo "SKIPPED: the planted links need root and the user nobody"
fi

step "the start directory deleted"
rmdir "$RUN_DIR"
expect_file_error folder-deleted "No such file or directory"
[ -e "$RUN_DIR" ] && fail "the start directory was made again"

step "close the main window"
"$CLOSE_HELPER" "$FORM1" || fail "close request not delivered"
expect_clean_end TOOL_PID "the tool" "after the close request"
kill -TERM "$SIM_PID"
expect_clean_end SIM_PID "vc0706-sim" "after SIGTERM"
echo "PASS"
