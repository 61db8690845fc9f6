#!/usr/bin/env bash
# Peers that do not keep up, or that are many, on Qt's offscreen platform:
# a second run given the trace file and the control path of a live one is
# refused and leaves that trace as it was; a control client that never
# reads its answers costs the bench little memory, and the run goes on; out
# of descriptors, waiting connections cost it no processor time, and are
# taken once descriptors are free; a connection past the cap is told so;
# a signal during the trace's last drain loses nothing; a full disk is
# called one.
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

fb_log "a second run on the trace file and the control path of a live one"
trace=$FB_TMP/run.jsonl sock=$FB_TMP/fb.sock
start --trace="$trace" --control="$sock"
up "$sock"
first=$FB_PID
cp "$trace" "$FB_TMP/run.before"
for second in "--control=$sock" "--control=$FB_TMP/other.sock"; do
  status=0
  timeout 20 "$app" --trace="$trace" "$second" 2>"$FB_TMP/second.err" </dev/null || status=$?
  [ "$status" -eq 2 ] && [ "$(wc -l <"$FB_TMP/second.err")" -eq 1 ] ||
    fb_fail "a second run with $second: status $status, saying: $(cat "$FB_TMP/second.err")"
  cmp -s "$trace" "$FB_TMP/run.before" ||
    fb_fail "a second run with $second, refused, changed the first run's trace"
  fb_log "refused: $(cat "$FB_TMP/second.err")"
done
grep -qF "cannot write the trace to $trace: another run is writing it" "$FB_TMP/second.err" ||
  fb_fail "the second run does not say another run writes the trace"
[ ! -e "$FB_TMP/other.sock" ] || fb_fail "the refused run left its control socket behind"
[ "$(fb_trace_py send "$sock" 'focus Sle1')" = ok ] || fb_fail "the first run does not take focus Sle1"
FB_PID=$first
quit "$sock"
FB_TRACE=$trace fb_trace_check --ended
[ "$(fb_trace_py lines "$trace" | tail -n 1)" = '0004        Sle1    Set  Input' ] ||
  fb_fail "the first run's trace does not end with its own entries: $(tail -n 2 "$trace")"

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
"${peers[@]}" crowd "$sock" 70 "$FB_PID" "$((5 * FB_SLOWDOWN))" >"$FB_TMP/crowd" &
crowd=$!
fb_own "$crowd"
fb_wait_until 10000 grep -q '^told' "$FB_TMP/crowd" || fb_fail "the crowd did not finish: $(cat "$FB_TMP/crowd")"
grep -qx 'told 6' "$FB_TMP/crowd" || fb_fail "not 6 of 70 told there are too many: $(cat "$FB_TMP/crowd")"
kill "$crowd"
answers "$sock" 2 || fb_fail "sync is not answered once the crowd is gone"
quit "$sock"

# More than it has descriptors for, and no more than its listening socket
# holds besides, as a rule: the crowd does not wait for one that cannot
# come.
fb_log "30 connections with descriptors for fewer"
(
  ulimit -n 40
  exec "$app" --control="$sock" 2>"$FB_TMP/app.err" </dev/null
) &
FB_PID=$!
up "$sock"
"${peers[@]}" crowd "$sock" 30 "$FB_PID" "$((5 * FB_SLOWDOWN))" >"$FB_TMP/crowd" &
crowd=$!
fb_own "$crowd"
fb_wait_until 20000 grep -q '^cpu' "$FB_TMP/crowd" || fb_fail "the crowd did not finish: $(cat "$FB_TMP/crowd")"
said "the control channel cannot take another connection (Too many open files)" ||
  fb_fail "the bench does not say it is out of descriptors ($(paste -sd " " "$FB_TMP/crowd"))"
fb_log "out of descriptors: $(paste -sd " " "$FB_TMP/crowd") (the share of the processor)"
share=$(awk '/^cpu/ { print int($2 * 100) }' "$FB_TMP/crowd")
((share < 25)) || fb_fail "out of descriptors, the bench used ${share}% of the processor"
kill "$crowd"
fb_wait_until 5000 answers "$sock" 2 || fb_fail "sync is not answered once descriptors are free"
quit "$sock"

fb_log "a second TERM during the trace's last drain, 6000 entries waiting"
mkfifo "$FB_TMP/fifo"
"${peers[@]}" reader "$FB_TMP/fifo" "$FB_TMP/read.jsonl" "$FB_TMP/go" &
reader=$!
fb_own "$reader"
fb_wait_until 5000 test -e "$FB_TMP/read.jsonl" || fb_fail "the FIFO has no reader"
start --trace="$FB_TMP/fifo" --control="$sock"
up "$sock"
moves=()
for ((i = 0; i < 1500; i++)); do moves+=('focus Sle1' 'focus Sle2'); done
fb_trace_py send "$sock" "${moves[@]}" >/dev/null || fb_fail "the focus moves are not all answered"
kill -TERM "$FB_PID"
# The control socket goes first, then the trace drains into the FIFO that
# nobody reads.
fb_wait_until 5000 test ! -e "$sock" || fb_fail "the control socket is still there after TERM"
kill -TERM "$FB_PID"
touch "$FB_TMP/go"
fb_wait_exit 10000 || fb_fail "still running 10 s after two TERMs"
[ "$FB_STATUS" -eq 143 ] || fb_fail "exit status $FB_STATUS after two TERMs, not 143"
fb_wait_until 5000 fb_ended "$reader" || fb_fail "the reader is still reading"
FB_TRACE=$FB_TMP/read.jsonl fb_trace_check --ended
[ "$(fb_trace_py get "$FB_TMP/read.jsonl" end signal)" = 15 ] || fb_fail "the end record names no SIGTERM"
entries=$(fb_trace_py lines "$FB_TMP/read.jsonl" | wc -l)
((entries == 6002)) || fb_fail "the trace holds $entries entries, not 6002"
[ ! -s "$FB_TMP/app.err" ] || fb_fail "the bench says: $(cat "$FB_TMP/app.err")"
FB_PID=''

fb_log "the trace onto a full disk"
start --trace=/dev/full --control="$sock"
up "$sock"
fb_wait_until 5000 said "cannot write the trace to /dev/full (No space left on device): the trace ends after entry" ||
  fb_fail "the bench does not say the disk is full: $(cat "$FB_TMP/app.err")"
! said "reader is gone" || fb_fail "the bench says the trace's reader is gone"
quit "$sock"
fb_log "PASS"
