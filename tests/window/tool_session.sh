# shellcheck shell=bash
# Steps the real-window tests share: the tool and the simulator installed into
# a fresh prefix, the simulator started and its announcement read, the tool
# started in a run directory of its own, the port opened through the settings
# dialog by keyboard. Sourced after x_session.sh; expects WORK and BUILD.

# The processes a session may leave running, and what it keeps: finish stops
# them and saves the logs on every way out (begin_session sets the trap).
# MORE_PIDS and MORE_ARTIFACTS name a script's own; KEEP_WORK=1 keeps WORK.
XVFB_PID="" SIM_PID="" TOOL_PID="" FORM1=""
MORE_PIDS=() MORE_ARTIFACTS=()
KEEP_WORK="${KEEP_WORK:-0}"
finish() {
    local status=$? pid
    set +e
    if ((status != 0)) && [ -n "$XVFB_PID" ]; then
        [ -n "$FORM1" ] && process_alive "$TOOL_PID" &&
            window_png "$FORM1" "$WORK/window-at-failure.png" 2>/dev/null
        window_png root "$WORK/screen-at-failure.png" 2>/dev/null
    fi
    for pid in "$TOOL_PID" "$SIM_PID" "${MORE_PIDS[@]}" "$XVFB_PID"; do
        [ -n "$pid" ] && stop_process "$pid"
    done
    save_artifacts sim.log sim.out sim.err tool.out xvfb.log window-at-failure.png \
        screen-at-failure.png "${MORE_ARTIFACTS[@]}"
    if ((status != 0)); then
        echo "diagnostics in $ARTIFACTS" >&2
        [ -f "$WORK/tool.out" ] && sed 's/^/tool: /' "$WORK/tool.out" >&2
        [ -f "$WORK/sim.err" ] && sed 's/^/sim: /' "$WORK/sim.err" >&2
    fi
    if ((KEEP_WORK)); then echo "work directory kept: $WORK"; else rm -rf "$WORK"; fi
    exit "$status"
}

# Controls, "left,top,width,height" in the main window's client area.
PORT_TOGGLE="92,11,95,30" # BitBtn1 at 84,3 in Panel1 at 8,8
CHECK_BUTTON="664,80,129,33"
SNAPSHOT_BUTTON="664,176,129,33"
CONTINUOUS_BUTTON="664,232,129,33"
MOTION_BUTTON="664,336,129,33"
RESULT_BOX="664,544,137,105" # Memo2, cut off by the client area's right edge

# install_tool: cmake --install into $WORK/prefix; sets PREFIX.
install_tool() {
    PREFIX="$WORK/prefix"
    cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" ||
        fail "cmake --install failed: $(cat "$WORK/install.log")"
    local program
    for program in vc0706-tool vc0706-sim; do
        [ -x "$PREFIX/bin/$program" ] || fail "$program not installed into $PREFIX/bin"
    done
}

# result_box_text: what the result box (Memo2) holds, copied as a person
# copies it (a click into it, Ctrl+A, Ctrl+C, the selection dropped again) and
# read back from the clipboard by x-text-probe (its path in TEXT_PROBE).
result_box_text() {
    timeout 20 xdotool windowfocus --sync "$FORM1" || fail "keyboard focus did not move to Form1"
    click_control "$FORM1" "$RESULT_BOX"
    xdotool key ctrl+a ctrl+c ctrl+End
    QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/xdg" "$TEXT_PROBE" clipboard 2>/dev/null
}

# result_box_has LINE: the result box holds a line that is exactly LINE.
result_box_has() { result_box_text | grep -qxF -- "$1"; }

# start_sim ARG...: the installed simulator with these arguments, logging what
# it receives to SIM_LOG; sets SIM_PID, SIM_DEVICE and SIM_COM.
SIM_LOG=""
start_sim() {
    SIM_LOG="$WORK/sim.log"
    "$PREFIX/bin/vc0706-sim" --log "$SIM_LOG" "$@" </dev/null >"$WORK/sim.out" 2>"$WORK/sim.err" &
    SIM_PID=$!
    wait_until 30 "port announcement from vc0706-sim" sim_announced
    local announce
    announce="$(grep -m 1 '^VC0706 simulator on ' "$WORK/sim.out")"
    [[ "$announce" =~ ^VC0706\ simulator\ on\ (/dev/[^ ]+)\ \((COM[0-9]+)\)$ ]] ||
        fail "unexpected announcement: $announce"
    SIM_DEVICE="${BASH_REMATCH[1]}" SIM_COM="${BASH_REMATCH[2]}"
    [ -c "$SIM_DEVICE" ] || fail "$SIM_DEVICE is not a character device"
    echo "camera on $SIM_DEVICE ($SIM_COM)"
}

sim_announced() {
    process_alive "$SIM_PID" || fail "vc0706-sim ended: $(cat "$WORK/sim.err")"
    grep -q '^VC0706 simulator on ' "$WORK/sim.out"
}

# log_has REGEX: the simulator received a frame matching it.
log_has() { [ -f "$SIM_LOG" ] && grep -qE "^[0-9.]+ RX $1\$" "$SIM_LOG"; }

# log_count REGEX: how many such frames it received.
log_count() {
    local n
    n=$(grep -cE "^[0-9.]+ RX $1\$" "$SIM_LOG" 2>/dev/null) || true
    echo "${n:-0}"
}

# start_tool COMMAND...: runs it in RUN_DIR ($WORK/run, made if missing) on
# the X display; sets TOOL_PID and, once shown, FORM1.
start_tool() {
    RUN_DIR="$WORK/run"
    mkdir -p "$RUN_DIR" "$WORK/xdg"
    chmod 700 "$WORK/xdg"
    (
        cd "$RUN_DIR"
        export PATH="$PREFIX/bin:$PATH" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/xdg"
        exec "$@"
    ) >"$WORK/tool.out" 2>&1 &
    TOOL_PID=$!
    wait_until 60 "window \"Form1\" of the tool" tool_window
    wait_until 30 "port toggle drawn" region_painted "$FORM1" "$PORT_TOGGLE"
}

tool_window() {
    process_alive "$TOOL_PID" || fail "the tool ended: $(cat "$WORK/tool.out")"
    FORM1="$(window_of "$TOOL_PID" '^Form1$')"
}

# enter_port PORT_TEXT [KEY...]: click "打开串口1", type the port into the
# dialog's port field, End, the KEYs (Tab End: the baud rate field's last
# rate, 256000), Enter; returns once the dialog is gone.
enter_port() {
    click_control "$FORM1" "$PORT_TOGGLE"
    wait_until 30 "modal settings dialog" settings_dialog
    # No window manager runs, so keyboard focus goes where the client puts it;
    # make sure it is on the dialog before typing.
    timeout 20 xdotool windowfocus --sync "$DIALOG" || fail "keyboard focus did not move to the dialog"
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    # A COM name is completed inline to its list entry, and the first Return
    # would only take the completion; End takes it too and leaves Return to OK.
    xdotool key End
    (($# < 2)) || xdotool key "${@:2}"
    xdotool key Return
    wait_until 30 "closing of the settings dialog" window_gone "$DIALOG"
}

# open_port PORT_TEXT: enter_port, then wait until the command buttons are
# enabled.
open_port() {
    region_png "$FORM1" "$CHECK_BUTTON" "$WORK/check-button-closed.png"
    enter_port "$1"
    # The command buttons are enabled once the port is open; a click before that
    # would be lost, so wait until the check button no longer looks disabled.
    wait_until 30 "\"通讯检验\" enabled after the opening" \
        region_differs "$FORM1" "$CHECK_BUTTON" "$WORK/check-button-closed.png"
}

settings_dialog() {
    process_alive "$TOOL_PID" || fail "the tool ended: $(cat "$WORK/tool.out")"
    DIALOG="$(modal_dialog_of "$TOOL_PID")"
}

# expect_clean_end PID_VARIABLE NAME WHEN: waits for the process to end, takes
# it off the cleanup list and fails unless it ended with status 0.
expect_clean_end() {
    local -n pid_ref="$1"
    wait_until 30 "end of $2 $3" process_ended "$pid_ref"
    local status=0
    wait "$pid_ref" || status=$?
    pid_ref=""
    ((status == 0)) || fail "$2 ended with status $status"
}
