#!/usr/bin/env bash
# scripts/run twice with no display at all, as a person starting a second
# bench would: the second takes the next free VNC port from 5900 up and
# announces it, and a viewer gets a bench on each port.  A third, told with
# VNC_PORT to use the first one's port, says that port is taken and how to
# pick another, and ends with status 2.
# Like run_vnc.sh, scripts/run runs from a copy of scripts/ whose setup and
# build steps do nothing.
set -euo pipefail
source_dir=${1:?usage: run_vnc_twice.sh SOURCE-DIR DIR-OF-focus-bench}
build_dir=${2:?usage: run_vnc_twice.sh SOURCE-DIR DIR-OF-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require "$FB_PYTHON"
fb_scratch_start
[ -x "$build_dir/focus-bench" ] || fb_fail "not built: $build_dir/focus-bench"

fb_run_tree "$source_dir"
build=$(cd "$build_dir" && pwd)

# start_run NAME VAR=VALUE...: scripts/run in the background, its standard
# error in $FB_TMP/NAME.stderr; the process in PID.
start_run() {
  local name=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u VNC_PORT \
    BUILD_DIR="$build" "$@" \
    "$FB_TREE/scripts/run" >"$FB_TMP/$name.out" 2>"$FB_TMP/$name.stderr" </dev/null &
  PID=$!
  fb_keep_log "$FB_TMP/$name.stderr"
}

announced_port() {
  sed -n 's/.*VNC.*localhost:\([0-9][0-9]*\)$/\1/p' "$FB_TMP/$1.stderr"
}
has_announced() { [ -n "$(announced_port "$1")" ]; }

start_run first
fb_own "$PID"
fb_wait_until 10000 has_announced first || fb_fail "the first scripts/run announced no port within 10 s"
first=$(announced_port first)
((first >= 5900)) || fb_fail "the first scripts/run took port $first, below 5900"
fb_rfb_check "$first" --size 820x660 --colour 99FF99 --box 0,26,800,600 ||
  fb_fail "no bench for a VNC viewer at localhost:$first"
fb_log "first: $(grep VNC "$FB_TMP/first.stderr")"

start_run second
fb_own "$PID"
fb_wait_until 10000 has_announced second || fb_fail "the second scripts/run announced no port within 10 s"
second=$(announced_port second)
((second >= 5900 && second != first)) ||
  fb_fail "the second scripts/run took port $second, not a free one from 5900 up (the first has $first)"
fb_rfb_check "$second" --size 820x660 --colour 99FF99 --box 0,26,800,600 ||
  fb_fail "no bench for a VNC viewer at localhost:$second"
fb_log "second: $(grep VNC "$FB_TMP/second.stderr")"

start_run third VNC_PORT="$first"
third=$PID
fb_wait_until 10000 fb_ended "$third" ||
  { fb_stop "$third"; fb_fail "scripts/run on the taken port $first still runs after 10 s"; }
status=0
wait "$third" || status=$?
((status == 2)) || fb_fail "scripts/run on the taken port $first ended with status $status, not 2"
for word in "port $first" "QT_QPA_PLATFORM=vnc:size=820x660:port=" "VNC_PORT="; do
  grep -q -F -e "$word" "$FB_TMP/third.stderr" ||
    fb_fail "scripts/run on the taken port $first does not say '$word'"
done
fb_log "third: $(grep -v '^No display' "$FB_TMP/third.stderr" | tr '\n' ' ')"
fb_log "PASS"
