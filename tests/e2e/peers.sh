#!/usr/bin/env bash
# Peers that do not keep up, or that are many, on Qt's offscreen platform:
# a control client that never reads its answers costs the bench little
# memory, and the run goes on; out of descriptors, waiting connections cost
# it no processor time, and are taken once descriptors are free; a
# connection past the cap is told so.
set -euo pipefail
app=${1:?usage: peers.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require "$FB_PYTHON"
fb_scratch_start
[ -x "$app" ] || fb_fail "not an executable: $app"
export QT_QPA_PLATFORM=offscreen
peers=("$FB_PYTHON" "$FB_TESTS/lib/peers.py")
# kib FIELD: a memory figure of the bench from /proc, in KiB.
kib() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$FB_PID/status"; }
answers() { [ "$(fb_trace_py send "$1" sync 2>/dev/null)" = "ok $2" ]; }
said() { grep -qF -e "$1" "$FB_TMP/app.err"; }
# start ARGS...: a bench in the background (FB_PID), its standard error in
# app.err; it is up once its control socket answers.
start() {
  "$app" "$@" 2>"$FB_TMP/app.err" </dev/null &
  FB_PID=$!
}
up() {
  fb_wait_until 10000 fb_trace_py send "$1" sync >/dev/null 2>&1 ||
    fb_fail "the bench's control channel at $1 does not answer$(fb_running || echo ' (it ended)')"
}
quit() {
  [ "$(fb_trace_py send "$1" quit)" = ok ] || fb_fail "quit is not answered"
  fb_wait_exit 5000 || fb_fail "still running 5 s after quit"
  FB_PID=''
}
fb_keep_log "$FB_TMP/app.err"

sock=$FB_TMP/fb.sock
fb_log "a control client that sends 20 MB of sync and reads nothing"
start --control="$sock"
up "$sock"
before=$(kib VmRSS)
"${peers[@]}" hog "$sock" 20000000 >"$FB_TMP/hog" &
fb_own $!
fb_wait_until 20000 grep -q '^sent' "$FB_TMP/hog" || fb_fail "the client did not get its lines sent"
after=$(kib VmRSS)
fb_log "$(cat "$FB_TMP/hog") bytes; the bench held $before KiB before, $after KiB after"
((after - before < 16 * 1024)) || fb_fail "the bench grew by $(((after - before) / 1024)) MiB"
[ "$(fb_trace_py send "$sock" 'focus Sle2' state)" = $'ok\nok focus=Sle2 active=yes entry=4' ] ||
  fb_fail "another client does not drive the window beside the one that reads nothing"
quit "$sock"

fb_log "70 connections at once: 64 taken, the rest told so"
start --control="$sock"
up "$sock"
"${peers[@]}" crowd "$sock" 70 "$FB_PID" >"$FB_TMP/crowd" &
crowd=$!
fb_own "$crowd"
fb_wait_until 10000 grep -q '^told' "$FB_TMP/crowd" || fb_fail "the crowd did not finish: $(cat "$FB_TMP/crowd")"
grep -qx 'told 6' "$FB_TMP/crowd" || fb_fail "not 6 of 70 told there are too many: $(cat "$FB_TMP/crowd")"
kill "$crowd"
answers "$sock" 2 || fb_fail "sync is not answered once the crowd is gone"
quit "$sock"

fb_log "60 connections with descriptors for fewer"
(
  ulimit -n 40
  exec "$app" --control="$sock" 2>"$FB_TMP/app.err" </dev/null
) &
FB_PID=$!
up "$sock"
"${peers[@]}" crowd "$sock" 60 "$FB_PID" >"$FB_TMP/crowd" &
crowd=$!
fb_own "$crowd"
fb_wait_until 10000 grep -q '^cpu' "$FB_TMP/crowd" || fb_fail "the crowd did not finish: $(cat "$FB_TMP/crowd")"
said "the control channel cannot take another connection (Too many open files)" ||
  fb_fail "the bench does not say it is out of descriptors"
fb_log "out of descriptors: $(paste -sd " " "$FB_TMP/crowd") (the share of the processor)"
share=$(awk '/^cpu/ { print int($2 * 100) }' "$FB_TMP/crowd")
((share < 25)) || fb_fail "out of descriptors, the bench used ${share}% of the processor"
kill "$crowd"
fb_wait_until 5000 answers "$sock" 2 || fb_fail "sync is not answered once descriptors are free"
quit "$sock"

fb_log "PASS"
