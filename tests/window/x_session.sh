# shellcheck shell=bash
# Helpers of the real-window test: a private Xvfb display, waits with
# deadlines, windows of a process, clicks and screen regions.
# Sourced, not run. Expects WORK (a scratch directory) to be set.

step() { echo "== $*"; }

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# need PROGRAM PACKAGE: the program must be on PATH.
need() {
    command -v "$1" >/dev/null || fail "$1 not found (Debian package $2)"
}

# need_window_tools: the programs every window test drives the display with.
need_window_tools() {
    local entry
    for entry in Xvfb:xvfb xdotool:xdotool xwininfo:x11-utils xprop:x11-utils import:imagemagick \
        convert:imagemagick compare:imagemagick identify:imagemagick cmake:cmake; do
        need "${entry%%:*}" "${entry#*:}"
    done
}

# begin_session: from here on the script's finish() runs on every way out,
# Ctrl-C and SIGTERM included; checks the window tools and empties ARTIFACTS.
begin_session() {
    trap finish EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    need_window_tools
    rm -rf "$ARTIFACTS"
    mkdir -p "$ARTIFACTS"
}

# save_artifacts FILE...: copies those of the files in WORK that exist to ARTIFACTS.
save_artifacts() {
    mkdir -p "$ARTIFACTS"
    local f
    for f in "$@"; do
        [ -f "$WORK/$f" ] && cp "$WORK/$f" "$ARTIFACTS/"
    done
    return 0
}

# Every wait ends by this time (in bash's SECONDS), so that the test fails
# with its own message and cleans up before ctest's time limit kills it.
RUN_DEADLINE=$((SECONDS + 220))

# wait_until SECONDS WHAT COMMAND...: runs COMMAND every 0.2 s until it
# succeeds; fails the test naming WHAT when the deadline passes first.
wait_until() {
    local seconds="$1" what="$2"
    shift 2
    local deadline=$((SECONDS + seconds))
    ((deadline <= RUN_DEADLINE)) || deadline=$RUN_DEADLINE
    until "$@"; do
        ((SECONDS < deadline)) || fail "no $what within ${seconds} s (or the test's overall limit)"
        sleep 0.2
    done
}

process_alive() { kill -0 "$1" 2>/dev/null; }
process_ended() { ! process_alive "$1"; }

# stop_process PID: SIGTERM, then SIGKILL if it is still there after 10 s.
stop_process() {
    local pid="$1" i
    process_alive "$pid" || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
        process_alive "$pid" || break
        sleep 0.2
    done
    process_alive "$pid" && kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
}

# start_xvfb: a new server on the first free display (Xvfb picks it and
# reports it on -displayfd once it accepts connections). Sets XVFB_PID and
# exports DISPLAY. -noreset: a server resets whenever its last client leaves,
# and a reset drops the connections still being set up, so a program starting
# just as one of the test's xdotool or xwininfo calls ended could not connect.
XVFB_NUMBER_FILE=""
start_xvfb() {
    XVFB_NUMBER_FILE="$WORK/display-number"
    : >"$XVFB_NUMBER_FILE"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$XVFB_NUMBER_FILE" \
        >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_until 30 "display number from Xvfb" xvfb_reported
    DISPLAY=":$(head -n 1 "$XVFB_NUMBER_FILE")"
    export DISPLAY
    wait_until 30 "answer from display $DISPLAY" display_answers
}

xvfb_reported() {
    process_alive "$XVFB_PID" || fail "Xvfb ended: $(tail -n 5 "$WORK/xvfb.log")"
    grep -qE '^[0-9]+$' "$XVFB_NUMBER_FILE"
}

display_answers() { xwininfo -root >/dev/null 2>&1; }

# window_viewable WINDOW: mapped and shown.
window_viewable() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# window_of PID TITLE_REGEX: prints the first viewable window of the process
# with that title; fails (status 1) when there is none yet. (--all: xdotool
# otherwise takes windows matching either condition.)
window_of() {
    local w
    for w in $(xdotool search --all --pid "$1" --name "$2" 2>/dev/null); do
        if window_viewable "$w"; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

# modal_dialog_of PID: prints a viewable modal dialog window of the process.
modal_dialog_of() {
    local w
    for w in $(xdotool search --all --pid "$1" --name '' 2>/dev/null); do
        window_viewable "$w" || continue
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_NET_WM_WINDOW_TYPE_DIALOG' || continue
        xprop -id "$w" _NET_WM_STATE 2>/dev/null | grep -q '_NET_WM_STATE_MODAL' || continue
        echo "$w"
        return 0
    done
    return 1
}

# window_gone WINDOW: destroyed or unmapped.
window_gone() { ! window_viewable "$1"; }

# click_control WINDOW "X,Y,W,H": moves the pointer to the middle of that
# rectangle of the window's client area and clicks the left button, through
# the server's input path (XTEST), as a person's mouse does.
click_control() {
    local x y w h
    IFS=, read -r x y w h <<<"$2"
    xdotool mousemove --window "$1" "$((x + w / 2))" "$((y + h / 2))" click 1
}

# geometry_of "X,Y,W,H": prints the ImageMagick crop geometry WxH+X+Y.
geometry_of() {
    local x y w h
    IFS=, read -r x y w h <<<"$1"
    echo "${w}x${h}+${x}+${y}"
}

# window_png WINDOW FILE: the window's content as it is on the screen.
window_png() {
    import -window "$1" "$2"
}

# region_png WINDOW "X,Y,W,H" FILE: one rectangle of the window.
region_png() {
    local whole="$WORK/region-source.png"
    window_png "$1" "$whole" && convert "$whole" -crop "$(geometry_of "$2")" +repage "$3"
}

# unique_colours FILE
unique_colours() { convert "$1" -format '%k' info:; }

# differing_pixels A B FUZZ_PERCENT: how many pixels differ by more than the
# fuzz (both pictures of one size).
differing_pixels() {
    local out
    out=$(compare -metric AE -fuzz "$3%" "$1" "$2" null: 2>&1) || true
    awk -v v="$out" 'BEGIN { if (v ~ /^[0-9.e+]+$/) printf "%d\n", v + 0; else print "error: " v }'
}

# region_differs WINDOW "X,Y,W,H" REFERENCE: the region no longer looks as it
# did when REFERENCE was taken.
region_differs() {
    local now="$WORK/region-now.png" count
    region_png "$1" "$2" "$now" || return 1
    count=$(differing_pixels "$now" "$3" 0)
    [[ "$count" =~ ^[0-9]+$ ]] && ((count > 0))
}

# region_matches WINDOW "X,Y,W,H" PICTURE MAX_PIXELS: at most MAX_PIXELS of
# the region differ from PICTURE by more than 3%.
region_matches() {
    local now="$WORK/region-now.png" count
    region_png "$1" "$2" "$now" || return 1
    count=$(differing_pixels "$now" "$3" 3)
    [[ "$count" =~ ^[0-9]+$ ]] && ((count <= $4))
}

# region_painted WINDOW "X,Y,W,H": more than two colours (text or a frame drawn).
region_painted() {
    local now="$WORK/region-now.png"
    region_png "$1" "$2" "$now" || return 1
    (($(unique_colours "$now") > 2))
}
