#!/usr/bin/env bash
# scripts/run with no display at all, as a person starting benches one
# after another would: it builds only the program; the first bench serves
# over VNC on the first free port from 5900 up and says so, a second takes
# the next free one, and a viewer gets a bench on each port.  Told with
# VNC_PORT to use the first one's port, a third says that port is taken and
# how to pick another, announces no address, and ends with status 2; a
# VNC_PORT that is no TCP port is refused before the bench starts; a free
# VNC_PORT is served.
# scripts/run runs from a copy of scripts/ whose setup step does nothing
# and whose build step only notes what it was asked to build: the build
# under test is BUILD_DIR, already built, and a rebuild while other tests
# run from it would pull binaries from under them.
set -euo pipefail
source_dir=${1:?usage: run_vnc.sh SOURCE-DIR DIR-OF-focus-bench}
build_dir=${2:?usage: run_vnc.sh SOURCE-DIR DIR-OF-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require "$FB_PYTHON"
fb_scratch_start
[ -x "$build_dir/focus-bench" ] || fb_fail "not built: $build_dir/focus-bench"

fb_run_tree "$source_dir"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$FB_TMP/built" >"$FB_TREE/scripts/build"
build=$(cd "$build_dir" && pwd)

# start_run NAME VAR=VALUE...: scripts/run in the background, its standard
# error in $FB_TMP/NAME.stderr; the process in PID.
start_run() {
  local name=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u VNC_PORT -u VNC_LISTEN \
    BUILD_DIR="$build" "$@" \
    "$FB_TREE/scripts/run" >"$FB_TMP/$name.out" 2>"$FB_TMP/$name.stderr" </dev/null &
  PID=$!
  fb_keep_log "$FB_TMP/$name.stderr"
}

announced_port() {
  sed -n 's/.*VNC.*this machine only.*localhost:\([0-9][0-9]*\)$/\1/p' "$FB_TMP/$1.stderr"
}
has_announced() { [ -n "$(announced_port "$1")" ]; }

# serving NAME: the run NAME announces a port within 10 s and a viewer gets
# the bench there; the port in PORT.
serving() {
  fb_wait_until 10000 has_announced "$1" || fb_fail "the $1 scripts/run announced no port within 10 s"
  PORT=$(announced_port "$1")
  fb_rfb_check "$PORT" --size 820x660 --colour 99FF99 --box 0,26,800,600 ||
    fb_fail "no bench for a VNC viewer at localhost:$PORT"
  fb_log "$1: $(grep VNC "$FB_TMP/$1.stderr" | tr '\n' ' ')"
}

# refused NAME STATUS WORD...: the run NAME ends within 10 s with STATUS,
# says every WORD, and announces no address.
refused() {
  local name=$1 expected=$2 word status=0
  shift 2
  fb_wait_until 10000 fb_ended "$PID" ||
    { fb_stop "$PID"; fb_fail "the $name scripts/run still runs after 10 s"; }
  wait "$PID" || status=$?
  ((status == expected)) || fb_fail "the $name scripts/run ended with status $status, not $expected"
  for word in "$@"; do
    grep -q -F -e "$word" "$FB_TMP/$name.stderr" || fb_fail "the $name scripts/run does not say '$word'"
  done
  ! grep -q 'localhost:' "$FB_TMP/$name.stderr" || fb_fail "the $name scripts/run announces an address it does not serve"
  fb_log "$name: $(tr '\n' ' ' <"$FB_TMP/$name.stderr")"
}

start_run first
fb_own "$PID"
serving first
first=$PORT
((first >= 5900)) || fb_fail "the first scripts/run took port $first, below 5900"
[ "$(cat "$FB_TMP/built")" = focus-bench ] ||
  fb_fail "scripts/run built '$(cat "$FB_TMP/built")', not only the program"

start_run second
fb_own "$PID"
serving second
((PORT >= 5900 && PORT != first)) ||
  fb_fail "the second scripts/run took port $PORT, not a free one from 5900 up (the first has $first)"

start_run third VNC_PORT="$first"
refused third 2 "port $first" "QT_QPA_PLATFORM=vnc:size=820x660:port=" "VNC_PORT="

for bad in 0 99999 5900x; do
  start_run "VNC_PORT=$bad" VNC_PORT="$bad"
  refused "VNC_PORT=$bad" 2 "VNC_PORT must be a TCP port"
done

chosen=$(fb_free_port)
start_run chosen VNC_PORT="$chosen"
fb_own "$PID"
serving chosen
((PORT == chosen)) || fb_fail "scripts/run with VNC_PORT=$chosen serves port $PORT"
fb_log "PASS"
