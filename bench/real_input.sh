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
# Then, each in fresh processes:
#   - bursts: clicks 1 ms and 100 us apart, faster than a click's work
#     takes on a slow machine; CPU (the scheduler's count of every thread,
#     /proc/PID/task/*/schedstat) per click that made its entry in the log,
#     read back through the clipboard;
#   - the backlog under valgrind (callgrind), where neither side keeps up
#     with 1,000 clicks 1 ms apart: instructions per click sent;
#   - start-up: the process's CPU from exec until its window is shown and
#     it is idle, and its instructions under callgrind up to then.
# The two programs take turns, the one going first swapped every round.
# Not a test: it asserts nothing, and prints what it measured.
#
# usage: real_input.sh BUILD_DIR OUT.json
#   REAL_ROUNDS (4), REAL_CLICKS (500), REAL_LATENCY_CLICKS (30),
#   REAL_BURST_ROUNDS (3), REAL_BURST_CLICKS (3000 at 1 ms, 10000 at
#   100 us: "3000 10000"), REAL_START_ROUNDS (5), REAL_CALLGRIND=0 (leave
#   out the runs under valgrind), REAL_PASTE_LINES (1000000)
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
paste_lines=${REAL_PASTE_LINES:-1000000}
burst_rounds=${REAL_BURST_ROUNDS:-3}
read -r burst_clicks_1ms burst_clicks_100us <<<"${REAL_BURST_CLICKS:-3000 10000}"
start_rounds=${REAL_START_ROUNDS:-5}
callgrind=${REAL_CALLGRIND:-1}
backlog_clicks=1000

for t in "${FB_SESSION_TOOLS[@]}" python3; do
  command -v "$t" >/dev/null || { echo "real input: $t missing (scripts/setup installs it); left out" >&2; exit 0; }
done
for p in focus-bench bench/bare_window bench/xclicks; do
  [ -x "$build/$p" ] || { echo "real input: $build/$p not built; left out" >&2; exit 0; }
done

# start SIDE PROGRAM: a display session of the side's own (an X server and
# openbox, without its bindings for presses in a window, which would grab
# each press and hold the pointer until it let the press through) and the
# program on it, until its window is active.
start() {
  fb_session_start "$1"
  fb_wm_pass_clicks
  fb_app_start "$2"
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
# CPU time of a process so far, in nanoseconds: the scheduler's count for
# each of its threads.
cpu_ns() {
  local total=0 t ns
  for t in /proc/"$1"/task/*/schedstat; do
    read -r ns _ <"$t" 2>/dev/null || continue
    total=$((total + ns))
  done
  echo "$total"
}
# Waits until the process has used no CPU for 300 ms (30 s at most, or
# the seconds given).
still() {
  local pid=$1 before now deadline=$((SECONDS + ${2:-30}))
  before=$(cpu "$pid")
  while :; do
    sleep 0.3
    now=$(cpu "$pid")
    ((now == before)) && return 0
    ((SECONDS > deadline)) && fb_fail "$pid is still busy after ${2:-30} s"
    before=$now
  done
}

# Client-area points: the two edit fields, the log view and its rectangle.
sle1=(150 230) sle2=(150 330) logview=(450 500) logrect=(300 20 300 520)
on() {  # on X Y: the screen point of a client-area point
  printf '%s %s' "$((FB_X0 + $1))" "$((FB_Y0 + $2))"
}
xclicks() { "$build/bench/xclicks" "$@"; }

# measure SIDE SIZE: one CPU run and one latency run; appends to the
# side's lists.
measure() {
  local side=$1 size=$2 c0 c1
  fb_use "$side"
  still "$FB_PID"
  c0=$(cpu "$FB_PID")
  # shellcheck disable=SC2046  # on() prints two numbers
  xclicks clicks "$clicks" "$((interval_ms * 1000))" $(on "${sle1[@]}") $(on "${sle2[@]}") >/dev/null
  still "$FB_PID"
  c1=$(cpu "$FB_PID")
  echo "$side $size cpu $(((c1 - c0) * 1000000 / ticks_per_s / clicks))" >>"$FB_TMP/raw"
  # shellcheck disable=SC2046
  xclicks latency "$latency_clicks" $(on "${sle1[@]}") $(on "${sle2[@]}") \
    $(on "${logrect[0]}" "${logrect[1]}") "${logrect[2]}" "${logrect[3]}" >"$FB_TMP/latency" ||
    fb_fail "$side: a click did not reach the log"
  echo "$side $size latency $(sort -n "$FB_TMP/latency" | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')" >>"$FB_TMP/raw"
}

# paste SIDE FILE: FILE onto the side's clipboard, into the log view at its
# end, and wait until the program is done with it.
paste_into() {
  local side=$1 file=$2
  fb_use "$side"
  fb_clipboard_hold "$file"
  sleep 0.2
  # shellcheck disable=SC2046
  xdotool mousemove $(on "${logview[@]}") click 1
  still "$FB_PID"
  xdotool key ctrl+End ctrl+v
  sleep 1
  still "$FB_PID"
  # To the very end (the wheel takes the view past where the cursor
  # shows), so that new lines show; then one click into each
  # edit field, so that the first entries after the paste, which read the
  # pasted text, are not counted against the clicks.
  xdotool key ctrl+End click --repeat 20 --delay 20 5
  still "$FB_PID"
  # shellcheck disable=SC2046
  xclicks clicks 2 100000 $(on "${sle1[@]}") $(on "${sle2[@]}") >/dev/null
  still "$FB_PID"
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

echo "real input: pasting $paste_lines lines into each log" >&2
# Lines as the log writes them, numbered up to 9999 and round again.
python3 -c '
import sys
entry, count = sys.argv[1], int(sys.argv[2])
rows = [entry % (n % 10000, "       Sle2   ", "Set  Input") for n in range(1, count + 1)]
sys.stdout.write("\n".join(rows))' "$FB_ENTRY_FORMAT" "$paste_lines" >"$FB_TMP/paste"
paste_into program "$FB_TMP/paste"
paste_into bare "$FB_TMP/paste"

echo "real input: ~$paste_lines lines, $rounds rounds of $clicks clicks" >&2
rounds_of 1m

# The clicks on the two edit fields the side's log holds: their LbDown
# entries, read through the clipboard from the log view (clicked first, so
# that ctrl+a ctrl+c copies the log).
logged() {
  fb_click "${logview[@]}" 1
  still "$FB_PID" "${1:-30}"
  fb_read_log "$FB_TMP/log" || fb_fail "$FB_SESSION: cannot read the log: $FB_READ_FAULT"
  grep -c 'Sle[12]  *LbDown' "$FB_TMP/log" || true
}

# burst SIDE INTERVAL_US N KEY: N clicks INTERVAL_US apart into the side's
# burst session; the CPU per logged click in ns, the clicks logged, and how
# long sending took.  seen[SIDE]: the clicks its log held after the last
# burst (none in a fresh process).
declare -A seen=([program]=0 [bare]=0)
burst() {
  local side=$1 us=$2 n=$3 key=$4 c0 c1 before after sent
  fb_use "$side-burst"
  before=${seen[$side]}
  still "$FB_PID"
  c0=$(cpu_ns "$FB_PID")
  # shellcheck disable=SC2046
  sent=$(xclicks clicks "$n" "$us" $(on "${sle1[@]}") $(on "${sle2[@]}"))
  still "$FB_PID"
  c1=$(cpu_ns "$FB_PID")
  after=$(logged)
  seen[$side]=$after
  ((after > before)) || fb_fail "$side: no click of the burst was logged"
  {
    echo "$side $key $(((c1 - c0) / (after - before)))"
    echo "$side ${key}_logged $((after - before))"
    echo "$side ${key}_sent $sent"
  } >>"$FB_TMP/raw"
}

echo "real input: bursts, $burst_rounds rounds of $burst_clicks_1ms clicks 1 ms apart and $burst_clicks_100us clicks 100 us apart" >&2
start program-burst "$build/focus-bench"
start bare-burst "$build/bench/bare_window"
for ((r = 1; r <= burst_rounds; r++)); do
  sides=(program bare)
  ((r % 2 == 0)) && sides=(bare program)
  for side in "${sides[@]}"; do
    burst "$side" 1000 "$burst_clicks_1ms" burst_1ms
  done
  for side in "${sides[@]}"; do
    burst "$side" 100 "$burst_clicks_100us" burst_100us
  done
done

# started_still: after fb_app_start, the program's CPU in ns once it is
# idle with its window shown.
started_still() {
  still "$FB_PID"
  cpu_ns "$FB_PID"
}

echo "real input: start-up, $start_rounds rounds" >&2
fb_session_start program-start
fb_wm_pass_clicks
fb_session_start bare-start
fb_wm_pass_clicks
for ((r = 1; r <= start_rounds; r++)); do
  sides=(program bare)
  ((r % 2 == 0)) && sides=(bare program)
  for side in "${sides[@]}"; do
    fb_use "$side-start"
    if [ "$side" = program ]; then fb_app_start "$build/focus-bench"; else fb_app_start "$build/bench/bare_window"; fi
    echo "$side startup_cpu $(started_still)" >>"$FB_TMP/raw"
    fb_stop "$FB_PID"
    FB_PID=''
  done
done

# Under valgrind: start-up, then 1,000 clicks 1 ms apart, each counted by
# callgrind from the dump before to the dump after.
if [ "$callgrind" != 0 ] && command -v valgrind >/dev/null && command -v callgrind_control >/dev/null; then
  echo "real input: under valgrind, start-up and $backlog_clicks clicks 1 ms apart" >&2
  # Waits and bounds as for a build many times slower.
  slowdown=$FB_SLOWDOWN
  FB_SLOWDOWN=20
  for side in program bare; do
    program=$build/focus-bench
    [ "$side" = bare ] && program=$build/bench/bare_window
    fb_session_start "$side-callgrind"
    fb_wm_pass_clicks
    out=$FB_TMP/$side.callgrind
    fb_app_start "$(command -v valgrind)" --tool=callgrind --callgrind-out-file="$out" "$program"
    still "$FB_PID" 120
    # Each dump holds what ran since the one before.
    callgrind_control -d "$FB_PID" >/dev/null
    fb_wait_until 10000 test -s "$out.1" || fb_fail "$side: callgrind wrote no dump"
    echo "$side startup_ir $(sed -n 's/^summary: //p' "$out.1")" >>"$FB_TMP/raw"
    # shellcheck disable=SC2046
    xclicks clicks "$backlog_clicks" 1000 $(on "${sle1[@]}") $(on "${sle2[@]}") >/dev/null
    still "$FB_PID" 600
    callgrind_control -d "$FB_PID" >/dev/null
    fb_wait_until 10000 test -s "$out.2" || fb_fail "$side: callgrind wrote no second dump"
    echo "$side backlog_ir $(($(sed -n 's/^summary: //p' "$out.2") / backlog_clicks))" >>"$FB_TMP/raw"
    echo "$side backlog_logged $(logged 600)" >>"$FB_TMP/raw"
    fb_stop "$FB_PID"
    FB_PID=''
  done
  FB_SLOWDOWN=$slowdown
fi

python3 - "$FB_TMP/raw" "$result" "$rounds" "$clicks" "$interval_ms" <<'PY'
import json, sys
raw, result, rounds, clicks, interval = sys.argv[1:]
# key: (label, unit, values scaled by); a ratio program / bare for each
# key but the counts.
LABELS = {
    "cpu_0": ("CPU per click, {side}, ~0 lines", "ms", 1e-3),
    "latency_0": ("click to log pixels, {side}, ~0 lines", "ms", 1e-3),
    "cpu_1m": ("CPU per click, {side}, ~1,000,000 lines", "ms", 1e-3),
    "latency_1m": ("click to log pixels, {side}, ~1,000,000 lines", "ms", 1e-3),
    "burst_1ms": ("CPU per logged click, {side}, clicks 1 ms apart", "us", 1e-3),
    "burst_1ms_logged": ("clicks logged, {side}, of each burst 1 ms apart", "", 1),
    "burst_1ms_sent": ("time to send a burst 1 ms apart, {side}'s display", "ms", 1e-3),
    "burst_100us": ("CPU per logged click, {side}, clicks 100 us apart", "us", 1e-3),
    "burst_100us_logged": ("clicks logged, {side}, of each burst 100 us apart", "", 1),
    "burst_100us_sent": ("time to send a burst 100 us apart, {side}'s display", "ms", 1e-3),
    "startup_cpu": ("start-up CPU to a shown, idle window, {side}", "ms", 1e-6),
    "startup_ir": ("start-up under callgrind, {side}", "M instructions", 1e-6),
    "backlog_ir": ("instructions per click, 1,000 clicks 1 ms apart under valgrind, {side}", "M", 1e-6),
    "backlog_logged": ("clicks logged of the 1,000 under valgrind, {side}", "", 1),
}
COUNTS = ("_logged", "_sent")
runs = {}
for line in open(raw):
    fields = line.split()
    if len(fields) == 4:  # side size what value
        side, size, what, value = fields
        key = f"{what}_{size}"
    else:
        side, key, value = fields
    runs.setdefault(key, {}).setdefault(side, []).append(int(value))
ratios, values, labels = {}, {}, {}
for key, sides in runs.items():
    if not key.endswith(COUNTS) and "program" in sides and "bare" in sides:
        ratios[key] = [p / b for p, b in zip(sides["program"], sides["bare"])]
    label, unit, scale = LABELS[key]
    for side, v in sides.items():
        k = f"{key}_{side}"
        values[k] = [x * scale for x in v]
        labels[k] = label.format(side=side) + (f" ({unit})" if unit else "")
json.dump({"rounds": int(rounds), "clicks": int(clicks),
           "interval_ms": int(interval), "ratios": ratios,
           "values": values, "labels": labels}, open(result, "w"), indent=1)
PY
echo "real input: done" >&2
