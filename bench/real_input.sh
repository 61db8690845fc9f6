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
paste_lines=1000000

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
  xclicks clicks "$clicks" "$interval_ms" $(on "${sle1[@]}") $(on "${sle2[@]}")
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
  xclicks clicks 2 100 $(on "${sle1[@]}") $(on "${sle2[@]}")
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

python3 - "$FB_TMP/raw" "$result" "$rounds" "$clicks" "$interval_ms" <<'PY'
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
