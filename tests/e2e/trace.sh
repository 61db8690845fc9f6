#!/usr/bin/env bash
# The trace and the control channel on a real display: the first record
# names the window where it stands; sync after real input, a click or a
# burst of them, answers every entry that input caused; the last record gives the exit status however
# the run ends (Escape, the window manager's close, quit, a signal, the
# display going away), each trace as the schema says; a reader that goes
# away ends only the trace; a trace or a socket that cannot be had ends the
# start with status 2 and no window.
# shellcheck disable=SC2154  # FB_AT_* and FB_LABEL_* come from tests/lib/controls.def
set -euo pipefail
app=${1:?usage: trace.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start
# The burst of run 1 reaches the bench as fast as it is sent.
fb_wm_pass_clicks

# end_is STATUS BY [SIGNAL]: the bench has ended with STATUS, and the
# trace's last record says so.
end_is() {
  fb_trace_check --ended
  [ "$(fb_trace_py get "$FB_TRACE" end status)" = "$1" ] ||
    fb_fail "the last record's status is $(fb_trace_py get "$FB_TRACE" end status), not $1"
  [ "$(fb_trace_py get "$FB_TRACE" end by)" = "$2" ] ||
    fb_fail "the last record says the run ended by '$(fb_trace_py get "$FB_TRACE" end by)', not '$2'"
  [ "$(fb_trace_py get "$FB_TRACE" end signal)" = "${3:-}" ] ||
    fb_fail "the last record's signal is '$(fb_trace_py get "$FB_TRACE" end signal)', not '${3:-}'"
  [ ! -e "$FB_CONTROL" ] || fb_fail "the control socket is still there after the run"
}

fb_log "run 1: real input, sync, state, Escape"
fb_trace_app_start "$app"
fb_trace_expect "${FB_START_LOG[@]}"
geometry=$(fb_trace_py get "$FB_TRACE" start geometry)
[ "$geometry" = "{\"x\": $FB_X0, \"y\": $FB_Y0, \"width\": 800, \"height\": 600}" ] ||
  fb_fail "the first record puts the window at $geometry, the X server at ($FB_X0,$FB_Y0)"
[ "$(stat -c %a "$FB_CONTROL")" = 600 ] || fb_fail "the control socket has mode $(stat -c %a "$FB_CONTROL")"
# A burst of clicks alternating between the two edit fields, each a focus
# change and a press, sent as fast as xdotool goes: the bench is still
# taking it in when sync comes, having caught up with the X server, and
# answers once all of it is logged.
fb_burst 60 nosync "${FB_AT_sle1[@]}" "${FB_AT_sle2[@]}"
xdotool "${FB_BURST[@]}"
[ "$(fb_control sync)" = 'ok 182' ] || fb_fail "sync right after 60 clicks answers '$(fb_control sync)', not 'ok 182'"
fb_key Tab
[ "$(fb_control sync state)" = $'ok 184\nok focus=Combo active=yes entry=184' ] ||
  fb_fail "sync and state after Tab answer '$(fb_control sync state)'"
fb_escape_ends 1000
end_is 0 Escape

fb_log "run 2: closed by the window manager"
fb_trace_app_start "$app"
fb_trace_expect "${FB_START_LOG[@]}"
fb_key alt+F4
fb_ends_within 1000 "the window manager's close"
end_is 0 close

fb_log "run 3: quit"
fb_trace_app_start "$app"
fb_trace_expect "${FB_START_LOG[@]}"
[ "$(fb_control 'focus Sle1' quit)" = $'ok\nok' ] || fb_fail "focus and quit are not both answered"
fb_ends_within 1000 quit
fb_trace_expect "${FB_START_LOG[@]}" '0003    MultiLineEd Kill Input' '0004        Sle1    Set  Input'
end_is 0 quit

fb_log "run 4: SIGTERM"
fb_trace_app_start "$app"
fb_trace_expect "${FB_START_LOG[@]}"
kill -TERM "$FB_PID"
fb_wait_exit 2000 || fb_fail "still running 2 s after SIGTERM"
[ "$FB_STATUS" -eq 143 ] || fb_fail "exit status $FB_STATUS after SIGTERM, not 143"
end_is 143 signal 15

fb_log "run 5: the trace on standard output, its reader gone after one line"
"$app" --trace - 2>"$FB_TMP/app.err" </dev/null | head -n 1 >"$FB_TMP/first" &
fb_own $!
bench_started() { FB_PID=$(pgrep -n -f "^$app --trace -\$"); }
fb_wait_until 5000 bench_started || fb_fail "the bench did not start"
fb_wait_until 10000 fb_find_window || fb_fail "no window within 10 s"
fb_wait_until 5000 fb_window_active || fb_fail "the window did not become active within 5 s"
fb_client_origin || fb_fail "cannot read the window's position"
# The first record comes with the first entry, a moment after the X
# server has the window active.
fb_wait_until 5000 grep -q '"record":"start"' "$FB_TMP/first" || fb_fail "the first line read is no start record"
# Each entry is one more record into the closed pipe.
gone() { grep -q "the trace's reader is gone" "$FB_TMP/app.err"; }
# (The pointer stands on the second edit field since run 1: xdotool's
# mousemove --sync waits long for a move to where it is.)
fb_click "${FB_AT_sle1[@]}" 1
fb_wait_until 3000 gone || fb_fail "the bench did not say that the trace's reader is gone"
fb_click "${FB_AT_push[@]}" 1
fb_running || fb_fail "the run ended with the trace's reader"
[ "$(grep -c 'focus-bench' "$FB_TMP/app.err")" -eq 1 ] || {
  cat "$FB_TMP/app.err" >&2
  fb_fail "not one line on standard error"
}
fb_key Escape
fb_wait_until 2000 fb_ended "$FB_PID" || fb_fail "still running 2 s after Escape"
FB_PID=''

fb_log "run 6: what cannot be had ends the start, without a window"
: >"$FB_TMP/taken"
for args in "--control=$FB_TMP/taken" "--trace=$FB_TMP/no/such/dir" "--trace=" "--control"; do
  status=0
  timeout 10 "$app" "$args" >/dev/null 2>"$FB_TMP/refused" </dev/null || status=$?
  [ "$status" -eq 2 ] || fb_fail "$args: exit status $status, not 2"
  grep -q 'focus-bench' "$FB_TMP/refused" || fb_fail "$args: nothing said on standard error"
done
grep -q "no socket of this user's" <(timeout 10 "$app" "--control=$FB_TMP/taken" 2>&1 </dev/null) ||
  fb_fail "a file at the control path is not named as the reason"
[ ! -s "$FB_TMP/taken" ] && [ -f "$FB_TMP/taken" ] || fb_fail "the file at the control path was touched"

fb_log "run 7: the display goes away"
fb_trace_app_start "$app"
fb_trace_expect "${FB_START_LOG[@]}"
kill -TERM "$FB_XVFB_PID"
fb_wait_exit 5000 || fb_fail "still running 5 s after the X server went"
[ "$FB_STATUS" -eq 1 ] || fb_fail "exit status $FB_STATUS after the X server went, not 1"
end_is 1 exit

fb_log "PASS"
