#!/usr/bin/env bash
# The control channel's waits on X under openbox's default configuration,
# whose click bindings hold each press in the X server until openbox lets
# it go (no sync can cover that; a wait can): a hundred rounds of an XTest
# click and wait entry N, each answered with the click's entries logged;
# a command sent while typed-ahead keys are still held in the bench
# answers after their entries; another window taking the activation, and
# wait active no; the combo box's list taking the focus, and the state
# after that Kill Input with no Set Input after it.
set -euo pipefail
app=${1:?usage: wait.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start
fb_trace_app_start "$app"
fb_trace_expect "${FB_START_LOG[@]}"

# wait_is WAIT EXPECTED: the wait answers exactly EXPECTED.
wait_is() {
  local answer
  answer=$(fb_control "$1") || fb_fail "'$1' got no answer"
  [ "$answer" = "$2" ] || fb_fail "'$1' answers '$answer', not '$2'"
}

rounds=100
fb_log "$rounds rounds of a click and wait entry, openbox's click bindings on"
# Each click moves the focus between the two edit fields: Kill Input, Set
# Input, the press.  The pointer is warped there with the click, in one
# call, as a test would send it.
entry=2
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then y=230 to=Sle1; else y=330 to=Sle2; fi
  xdotool mousemove "$((FB_X0 + 150))" "$((FB_Y0 + y))" click 1
  entry=$((entry + 3))
  wait_is "wait entry $entry" "ok focus=$to active=yes entry=$entry"
done
fb_trace_check
[ "$(fb_trace_py get "$FB_TRACE" entry line)" = "${FB_START_LOG[0]}" ] || fb_fail "the trace does not begin with the start's entries"
# The last round's entries, in the trace by the time the wait answered.
tail -n 3 "$FB_TRACE" >"$FB_TMP/last3"
fb_trace_py lines "$FB_TMP/last3" >"$FB_TMP/last3.lines"
# (an even number of rounds: the last goes from Sle1 to Sle2)
printf -v expected '%04d        Sle1    Kill Input\n%04d        Sle2    Set  Input\n%04d        Sle2    LbDown' \
  "$((entry - 2))" "$((entry - 1))" "$entry"
[ "$(cat "$FB_TMP/last3.lines")" = "$expected" ] || {
  diff <(echo "$expected") "$FB_TMP/last3.lines" >&2 || true
  fb_fail "the last click's entries are not the trace's last records"
}

fb_log "a command behind keys typed ahead answers after their entries"
# Six Tabs reach the bench as fast as xdotool sends them; the bench hands
# them to its controls one at a time, each once the one before is logged.
# sync comes right behind them and answers after all twelve entries.
xdotool key --delay 0 Tab Tab Tab Tab Tab Tab
answer=$(fb_control sync state)
expected_entry=$((entry + 12))
[ "$answer" = "ok $expected_entry"$'\n'"ok focus=Combo active=yes entry=$expected_entry" ] ||
  fb_fail "sync and state right after six Tabs answer '$answer', not entry $expected_entry with the focus on the combo box"
entry=$expected_entry

fb_log "the combo box's list takes the focus: the state after its Kill Input"
xdotool mousemove "$((FB_X0 + 244))" "$((FB_Y0 + 432))" click 1
# The press on the arrow, then the list takes the input focus.
wait_is "wait focus none" "ok focus=none active=yes entry=$((entry + 2))"
wait_is "state" "ok focus=none active=yes entry=$((entry + 2))"
fb_key Escape
wait_is "wait focus Combo" "ok focus=Combo active=yes entry=$((entry + 3))"
entry=$((entry + 3))
fb_running || fb_fail "the Escape that closed the list ended the run"

fb_log "another window takes the activation: wait active no"
# A second bench, a client of its own, without a trace.
"$app" >"$FB_TMP/second.log" 2>&1 </dev/null &
second=$!
fb_own "$second"
fb_keep_log "$FB_TMP/second.log"
second_window() {
  other=$(xdotool search --onlyvisible --pid "$second" 2>/dev/null | head -n 1) && [ -n "$other" ]
}
fb_wait_until 20000 second_window || fb_fail "the second bench shows no window"
xdotool windowactivate --sync "$other"
# Dlg Kill Display answers it; the combo box's share of it and its Kill
# Input come next, or have come already when Qt's late word of the
# deactivation was in before the wait.
answer=$(fb_control "wait active no")
[ "$answer" = "ok focus=Combo active=no entry=$((entry + 1))" ] ||
  [ "$answer" = "ok focus=none active=no entry=$((entry + 3))" ] ||
  fb_fail "'wait active no' answers '$answer'"
wait_is "wait focus none" "ok focus=none active=no entry=$((entry + 3))"
wait_is "wait active no 0" "ok focus=none active=no entry=$((entry + 3))"
answer=$(fb_control "wait active yes 300")
[[ $answer == "error timeout after 300 ms: focus=none active=no entry=$((entry + 3))" ]] ||
  fb_fail "a wait that cannot hold answers '$answer'"
xdotool windowactivate --sync "$FB_WIN"
# The activation is no longer late: once windowactivate is done, the X
# server has sent it, and the wait is queued behind all three entries.
wait_is "wait active yes" "ok focus=Combo active=yes entry=$((entry + 6))"
fb_stop "$second"

fb_escape_ends 1000
fb_trace_check --ended
fb_log "PASS"
