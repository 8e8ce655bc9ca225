#!/usr/bin/env bash
# The installed tool on a real X display, run as an unprivileged user (nobody,
# through setpriv) the way a person without the device's group meets it:
# the simulator's pseudo-terminal is given a real adapter's owner, group and
# mode (root:dialout 0660), and opening it must show a box and leave the port
# closed. Then the device is opened to everyone, a second instance of the tool
# opens it, and the first one's opening must again show a box and leave its
# port closed. Both boxes are saved as screenshots in the artifacts directory;
# their exact text is checked by the opening tests offscreen. Needs root; exits
# 77 (skipped) otherwise.
#
# window_opening_test.sh --build DIR --close-helper PROGRAM --artifacts DIR
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

BUILD="" CLOSE_HELPER="" ARTIFACTS=""
while (($#)); do
    case "$1" in
    --build) BUILD="$2" && shift ;;
    --close-helper) CLOSE_HELPER="$2" && shift ;;
    --artifacts) ARTIFACTS="$2" && shift ;;
    *) echo "unknown argument: $1" >&2 && exit 2 ;;
    esac
    shift
done
if [ -z "$BUILD" ] || [ ! -x "$CLOSE_HELPER" ] || [ -z "$ARTIFACTS" ]; then
    echo "usage: $0 --build DIR --close-helper PROGRAM --artifacts DIR" >&2
    exit 2
fi
if [ "$(id -u)" != 0 ]; then
    echo "SKIPPED: needs root to give the device an owner and to run the tool as another user"
    exit 77
fi
if ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1 || ! getent group dialout >/dev/null; then
    echo "SKIPPED: needs setpriv, the user nobody and the group dialout"
    exit 77
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vc0706-window-opening.XXXXXX")"
source "$HERE/x_session.sh"
source "$HERE/tool_session.sh"

XVFB_PID="" SIM_PID="" TOOL_PID="" FORM1="" FIRST_PID="" SECOND_PID=""
finish() {
    local status=$?
    set +e
    if ((status != 0)) && [ -n "$XVFB_PID" ]; then
        window_png root "$WORK/screen-at-failure.png" 2>/dev/null
    fi
    for pid in "$FIRST_PID" "$SECOND_PID" "$TOOL_PID" "$SIM_PID" "$XVFB_PID"; do
        [ -n "$pid" ] && stop_process "$pid"
    done
    save_artifacts sim.err first-tool.out tool.out xvfb.log screen-at-failure.png
    if ((status != 0)); then
        echo "diagnostics in $ARTIFACTS" >&2
        for f in first-tool.out tool.out; do
            [ -f "$WORK/$f" ] && sed "s/^/${f%.out}: /" "$WORK/$f" >&2
        done
    fi
    rm -rf "$WORK"
    exit "$status"
}
begin_session

step "install into a fresh prefix that nobody may read"
chmod 755 "$WORK"
install_tool
# What the tool's user owns: its run directory, runtime directory and home.
mkdir -p "$WORK/run" "$WORK/xdg" "$WORK/home"
chown nobody: "$WORK/run" "$WORK/xdg" "$WORK/home"
chmod 700 "$WORK/xdg"

start_xvfb
start_sim

AS_NOBODY=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$WORK/home")

# expect_refused WHAT BOX_PNG: after enter_port, a box of the tool shows the
# opening failure; saves it, closes it with Enter and checks that the port
# stayed closed.
expect_refused() {
    wait_until 30 "box after the refused opening ($1)" tool_box
    window_png "$BOX" "$ARTIFACTS/$2"
    echo "box: $ARTIFACTS/$2"
    timeout 20 xdotool windowfocus --sync "$BOX" || fail "keyboard focus did not move to the box"
    xdotool key Return
    wait_until 30 "closing of the box" window_gone "$BOX"
    process_alive "$TOOL_PID" || fail "the tool ended after the box"
    # Still disabled: the port did not open.
    sleep 1
    region_differs "$FORM1" "$CHECK_BUTTON" "$WORK/check-button-closed.png" &&
        fail "the command buttons are enabled after a refused opening ($1)"
    return 0
}

tool_box() {
    process_alive "$TOOL_PID" || fail "the tool ended: $(cat "$WORK/tool.out")"
    BOX="$(modal_dialog_of "$TOOL_PID")"
}

step "the device as a real adapter's: root:dialout 0660"
chown root:dialout "$SIM_DEVICE"
chmod 0660 "$SIM_DEVICE"

step "the installed tool as nobody, not in dialout: the opening is refused"
start_tool "${AS_NOBODY[@]}" "$PREFIX/bin/vc0706-tool"
[ "$(stat -c %U "/proc/$TOOL_PID")" = nobody ] || fail "the tool does not run as nobody"
region_png "$FORM1" "$CHECK_BUTTON" "$WORK/check-button-closed.png"
enter_port "$SIM_DEVICE"
expect_refused "access denied" box-access-denied.png
FIRST_PID="$TOOL_PID" FIRST_FORM1="$FORM1"
# The first tool keeps writing to this file under its new name.
mv "$WORK/tool.out" "$WORK/first-tool.out"

step "the device open to everyone; a second instance opens it"
chmod 0666 "$SIM_DEVICE"
start_tool "${AS_NOBODY[@]}" "$PREFIX/bin/vc0706-tool"
SECOND_PID="$TOOL_PID" SECOND_FORM1="$FORM1"
open_port "$SIM_DEVICE"

step "the first instance: the port is in use"
TOOL_PID="$FIRST_PID" FORM1="$FIRST_FORM1"
# Both windows sit at the same place and no window manager raises a clicked
# one: bring the first to the top as a click on it would.
xdotool windowraise "$FORM1"
enter_port "$SIM_DEVICE"
expect_refused "in use" box-in-use.png

step "close both windows"
for which in FIRST SECOND; do
    form="${which}_FORM1"
    "$CLOSE_HELPER" "${!form}" || fail "close request not delivered"
    expect_clean_end "${which}_PID" "the ${which,,} tool" "after the close request"
done
TOOL_PID=""

kill -TERM "$SIM_PID"
expect_clean_end SIM_PID "vc0706-sim" "after SIGTERM"
echo "PASS"
