#!/usr/bin/env bash
# Start to window: the time from starting the tool to its main window being
# mapped on an X server (Xvfb), the median of several starts, and the idle
# tool's peak memory. Rows as "| measure | value | target |".
set -euo pipefail
TOOL="${VC0706_TOOL:?path of vc0706-tool}"
RUNS="${STARTUP_RUNS:-7}"
WORK="$(mktemp -d)"
XVFB_PID=""
TOOL_PID=""
cleanup() {
  [ -n "$TOOL_PID" ] && kill "$TOOL_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 300); do [ -s "$WORK/display" ] && break; sleep 0.01; done
export DISPLAY=":$(head -n 1 "$WORK/display")"
export QT_QPA_PLATFORM=xcb

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
form1_mapped() { xwininfo -root -tree 2>/dev/null | grep -q '"Form1".*[0-9]x[0-9]'; }

times=()
peak_kb=0
for _ in $(seq "$RUNS"); do
  cd "$WORK"
  start=$(now_ms)
  "$TOOL" >/dev/null 2>&1 &
  TOOL_PID=$!
  until form1_mapped; do
    kill -0 "$TOOL_PID" 2>/dev/null || { echo "the tool ended before its window showed" >&2; exit 1; }
    [ $(( $(now_ms) - start )) -gt 20000 ] && { echo "no window after 20 s" >&2; exit 1; }
  done
  times+=($(( $(now_ms) - start )))
  sleep 0.3
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$TOOL_PID/status")
  [ "$hwm" -gt "$peak_kb" ] && peak_kb=$hwm
  kill "$TOOL_PID"; wait "$TOOL_PID" 2>/dev/null || true
  TOOL_PID=""
done

median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "| start to window (median of $RUNS, Xvfb) | ${median} ms | ≤ 300 ms |"
echo "| peak memory, idle tool after start | $(( peak_kb / 1024 )) MB | ≤ 80 MB |"
