#!/usr/bin/env bash
# The real-input benchmark: focus-bench and the same window in bare Qt
# (bare_window), each on an X server of its own (Xvfb with openbox), driven
# by real XTest clicks alternating between the two edit fields.  Figures,
# program against bare Qt, at ~0 lines and after a paste of 1,000,000 lines
# into each log view (xclip, then ctrl+v into the log, as a person could):
#   - CPU per click: a stream of clicks 10 ms apart, the process's CPU time
#     (utime + stime in /proc/PID/stat) before and after, once it is idle;
#   - click to log pixels: the time from an XTest press to the first
#     changed pixel of the log area, one click at a time.
# The two programs take turns, the one going first swapped every round.
# Not a test: it asserts nothing, and prints what it measured.
#
# usage: real_input.sh BUILD_DIR OUT.json
#   REAL_ROUNDS (4), REAL_CLICKS (500), REAL_LATENCY_CLICKS (30)
set -euo pipefail
build=$1
result=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lib/display.sh
. "$here/../tests/lib/display.sh"

rounds=${REAL_ROUNDS:-4}
clicks=${REAL_CLICKS:-500}
latency_clicks=${REAL_LATENCY_CLICKS:-30}
interval_ms=10
lines=1000000

for t in Xvfb openbox xdotool xclip xwininfo python3; do
  command -v "$t" >/dev/null || { echo "real input: $t missing (scripts/setup installs it); left out" >&2; exit 0; }
done
for p in focus-bench bench/bare_window bench/xclicks; do
  [ -x "$build/$p" ] || { echo "real input: $build/$p not built; left out" >&2; exit 0; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/focus-bench-real.XXXXXX")
declare -A display xvfb wm app x0 y0 clip
pids() { printf '%s\n' "${app[@]}" "${clip[@]}" "${wm[@]}" "${xvfb[@]}"; }
cleanup() {
  local status=$? p
  trap - EXIT
  set +e
  for p in $(pids); do fb_stop "$p"; done
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

mkdir -m 700 "$tmp/runtime" "$tmp/config"
export XDG_RUNTIME_DIR=$tmp/runtime XDG_CONFIG_HOME=$tmp/config
export DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/no-bus QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
# openbox without its bindings for presses in a window: it would grab each
# press and hold the pointer until it let the press through.
sed '/<context name="Client">/,/<\/context>/d' /etc/xdg/openbox/rc.xml >"$tmp/rc.xml"

ready() { grep -q '^[0-9][0-9]*$' "$1" 2>/dev/null; }
managing() { DISPLAY=$1 fb_wm_managing; }
window_of() {
  local id
  id=$(DISPLAY=$1 xdotool search --onlyvisible --name "^${FB_TITLE}\$" 2>/dev/null | head -n 1) || return 1
  [ -n "$id" ] && printf '%s' "$id"
}
active() { [ "$(DISPLAY=$1 xdotool getactivewindow 2>/dev/null)" = "$2" ]; }

# start SIDE PROGRAM: an X server, openbox and the program, until its
# window is active.
start() {
  local side=$1 program=$2 fd=$tmp/$1.displayfd win info
  : >"$fd"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fd" \
    >"$tmp/$side.xvfb.log" 2>&1 </dev/null &
  xvfb[$side]=$!
  fb_wait_until 10000 ready "$fd" || fb_fail "$side: no X server"
  display[$side]=:$(cat "$fd")
  DISPLAY=${display[$side]} openbox --config-file "$tmp/rc.xml" \
    >"$tmp/$side.openbox.log" 2>&1 </dev/null &
  wm[$side]=$!
  fb_wait_until 10000 managing "${display[$side]}" || fb_fail "$side: openbox is not up"
  DISPLAY=${display[$side]} "$program" >"$tmp/$side.app.log" 2>&1 </dev/null &
  app[$side]=$!
  fb_wait_until 10000 window_of "${display[$side]}" >/dev/null || fb_fail "$side: no window"
  win=$(window_of "${display[$side]}")
  fb_wait_until 5000 active "${display[$side]}" "$win" || fb_fail "$side: window not active"
  info=$(DISPLAY=${display[$side]} xwininfo -id "$win")
  x0[$side]=$(sed -n 's/^ *Absolute upper-left X: *\(-\{0,1\}[0-9]*\)$/\1/p' <<<"$info")
  y0[$side]=$(sed -n 's/^ *Absolute upper-left Y: *\(-\{0,1\}[0-9]*\)$/\1/p' <<<"$info")
}

ticks_per_s=$(getconf CLK_TCK)
# CPU time of a process so far, in clock ticks: utime + stime.
cpu() {
  local stat
  stat=$(cat "/proc/$1/stat")
  stat=${stat##*) }
  read -r -a f <<<"$stat"
  echo $((f[11] + f[12]))
}
# Waits until the process has used no CPU for 300 ms (30 s at most).
still() {
  local pid=$1 before now deadline=$((SECONDS + 30))
  before=$(cpu "$pid")
  while :; do
    sleep 0.3
    now=$(cpu "$pid")
    ((now == before)) && return 0
    ((SECONDS > deadline)) && fb_fail "$pid is still busy after 30 s"
    before=$now
  done
}

# Client-area points: the two edit fields, the log view and its rectangle.
sle1=(150 230) sle2=(150 330) logview=(450 500) logrect=(300 20 300 520)
on() {  # on SIDE X Y: the screen point of a client-area point
  printf '%s %s' "$((x0[$1] + $2))" "$((y0[$1] + $3))"
}
xclicks() { DISPLAY=${display[$1]} "$build/bench/xclicks" "${@:2}"; }

# measure SIDE SIZE: one CPU run and one latency run; appends to the
# side's lists.
measure() {
  local side=$1 size=$2 c0 c1 pid=${app[$1]}
  # shellcheck disable=SC2046  # on() prints two numbers
  still "$pid"
  c0=$(cpu "$pid")
  # shellcheck disable=SC2046
  xclicks "$side" clicks "$clicks" "$interval_ms" $(on "$side" "${sle1[@]}") $(on "$side" "${sle2[@]}")
  still "$pid"
  c1=$(cpu "$pid")
  echo "$side $size cpu $(((c1 - c0) * 1000000 / ticks_per_s / clicks))" >>"$tmp/raw"
  # shellcheck disable=SC2046
  xclicks "$side" latency "$latency_clicks" $(on "$side" "${sle1[@]}") $(on "$side" "${sle2[@]}") \
    $(on "$side" "${logrect[0]}" "${logrect[1]}") "${logrect[2]}" "${logrect[3]}" >"$tmp/latency" ||
    fb_fail "$side: a click did not reach the log"
  echo "$side $size latency $(sort -n "$tmp/latency" | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')" >>"$tmp/raw"
}

# paste SIDE FILE: FILE onto the side's clipboard, into the log view at its
# end, and wait until the program is done with it.
paste_into() {
  local side=$1 file=$2
  DISPLAY=${display[$side]} xclip -selection clipboard -i -quiet "$file" >/dev/null 2>&1 </dev/null &
  clip[$side]=$!
  sleep 0.2
  # shellcheck disable=SC2046
  DISPLAY=${display[$side]} xdotool mousemove $(on "$side" "${logview[@]}") click 1
  still "${app[$side]}"
  DISPLAY=${display[$side]} xdotool key ctrl+End ctrl+v
  sleep 1
  still "${app[$side]}"
  # To the very end (the wheel takes the view past where the cursor
  # shows), so that new lines show; then one click into each
  # edit field, so that the first entries after the paste, which read the
  # pasted text, are not counted against the clicks.
  DISPLAY=${display[$side]} xdotool key ctrl+End click --repeat 20 --delay 20 5
  still "${app[$side]}"
  # shellcheck disable=SC2046
  xclicks "$side" clicks 2 100 $(on "$side" "${sle1[@]}") $(on "$side" "${sle2[@]}")
  still "${app[$side]}"
}

rounds_of() {  # rounds_of SIZE
  local r
  for ((r = 1; r <= rounds; r++)); do
    if ((r % 2 == 1)); then
      measure program "$1"
      measure bare "$1"
    else
      measure bare "$1"
      measure program "$1"
    fi
  done
}

echo "real input: starting both programs" >&2
start program "$build/focus-bench"
start bare "$build/bench/bare_window"

echo "real input: ~0 lines, $rounds rounds of $clicks clicks" >&2
rounds_of 0

echo "real input: pasting $lines lines into each log" >&2
python3 -c "
import sys
lines = ['%04d        Sle2    Set  Input' % (n % 10000) for n in range(1, $lines + 1)]
sys.stdout.write('\n'.join(lines))" >"$tmp/paste"
paste_into program "$tmp/paste"
paste_into bare "$tmp/paste"

echo "real input: ~$lines lines, $rounds rounds of $clicks clicks" >&2
rounds_of 1m

python3 - "$tmp/raw" "$result" "$rounds" "$clicks" "$interval_ms" <<'PY'
import json, sys
raw, result, rounds, clicks, interval = sys.argv[1:]
runs = {}
for line in open(raw):
    side, size, what, value = line.split()
    runs.setdefault((what, size), {}).setdefault(side, []).append(int(value))
ratios, values, labels = {}, {}, {}
for (what, size), sides in runs.items():
    key = f"{what}_{size}"
    ratios[key] = [p / b for p, b in zip(sides["program"], sides["bare"])]
    for side, v in sides.items():
        k = f"{key}_{side}"
        values[k] = [x / 1000 for x in v]
        lines = "~0 lines" if size == "0" else "~1,000,000 lines"
        labels[k] = (f"CPU per click, {side}, {lines} (ms)" if what == "cpu"
                     else f"click to log pixels, {side}, {lines} (ms)")
json.dump({"rounds": int(rounds), "clicks": int(clicks),
           "interval_ms": int(interval), "ratios": ratios,
           "values": values, "labels": labels}, open(result, "w"), indent=1)
PY
echo "real input: done" >&2
