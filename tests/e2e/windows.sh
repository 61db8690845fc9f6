#!/usr/bin/env bash
# Windows opened and closed through the control channel, on X under
# openbox: where the focus goes as a dialog comes and goes, a modal one,
# another window activated and the bench's own again, each checked
# through wait and the trace (entries naming the window and its field,
# window records); the combo box's list as a popup's records; the start
# record's identity and clock, with --app-id as X instance name; the log
# view's context menu, another popup; and the
# bench's window destroyed by another client, which ends the run.
set -euo pipefail
app=${1:?usage: windows.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start
before_us=$("$FB_PYTHON" -c 'import time; print(time.monotonic_ns() // 1000)')
fb_trace_app_start "$app" --app-id=bench.one
fb_trace_expect "${FB_START_LOG[@]}"

answers_are() {  # answers_are EXPECTED COMMAND...
  local expected=$1 answer
  shift
  answer=$(fb_control "$@") || fb_fail "'$*' got no answer"
  [ "$answer" = "$expected" ] || {
    diff <(echo "$expected") <(echo "$answer") >&2 || true
    fb_fail "'$*' answer otherwise"
  }
}
start() { fb_trace_py get "$FB_TRACE" start "$1"; }
# window_records: the trace's window records as "NAME EVENT", one a line.
window_records() {
  "$FB_PYTHON" -c '
import json, sys
for line in open(sys.argv[1]):
    r = json.loads(line)
    if r["record"] == "window":
        print(r["window"], r["event"])' "$FB_TRACE"
}
# entries_from N: the entries from N on as "LINE | CONTROL".
entries_from() {
  "$FB_PYTHON" -c '
import json, sys
for line in open(sys.argv[1]):
    r = json.loads(line)
    if r["record"] == "entry" and r["entry"] >= int(sys.argv[2]):
        print(r["line"], "|", r["control"])' "$FB_TRACE" "$1"
}
same() {  # same WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || {
    diff -u --label expected --label actual <(echo "$2") <(echo "$3") >&2 || true
    fb_fail "$1"
  }
}

fb_log "the start record: who and when"
[ "$(start pid)" = "$FB_PID" ] || fb_fail "the start record's pid is $(start pid), not $FB_PID"
[ "$(start window)" = "$FB_WIN" ] || fb_fail "the start record's window is $(start window), the X server's $FB_WIN"
[ "$(start app_id)" = bench.one ] || fb_fail "the start record's app id is '$(start app_id)'"
xprop -id "$FB_WIN" WM_CLASS | grep -q '= "bench.one", "focus-bench"$' ||
  fb_fail "WM_CLASS is $(xprop -id "$FB_WIN" WM_CLASS), not the instance bench.one"
# The zero of time_us on the monotonic clock: after this script looked at
# the clock just before the start, and before the start record's time
# from then.
after_us=$("$FB_PYTHON" -c 'import time; print(time.monotonic_ns() // 1000)')
zero=$(start monotonic_zero_us)
((zero >= before_us && zero + $(start time_us) <= after_us)) ||
  fb_fail "time_us 0 at monotonic $zero us is not within the start ($before_us..$after_us)"

fb_log "a dialog opened and closed"
answers_are 'ok' 'open dialog D'
answers_are 'ok focus=D.field active=no entry=7' 'wait focus D.field'
answers_are 'ok' 'close D'
answers_are 'ok focus=MultiLineEd active=yes entry=10' 'wait focus MultiLineEd'
same "the entries of the dialog's coming and going" \
  "0003 Dlg       Set  Display | D
0004 Dlg       Kill Display | Dlg
0005    MultiLineEd  ==> Kill Display | MultiLineEd
0006    MultiLineEd Kill Input | MultiLineEd
0007    SingleLineE Set  Input | D.field
0008 Dlg       Set  Display | Dlg
0009    MultiLineEd  ==> Set  Display | MultiLineEd
0010    MultiLineEd Set  Input | MultiLineEd" "$(entries_from 3)"

fb_log "a modal dialog: the bench's window cannot be activated under it"
answers_are 'ok' 'open modal M'
answers_are 'ok focus=M.field active=no entry=15' 'wait focus M.field'
answers_are 'ok' 'activate Dlg'
answers_are 'error timeout after 500 ms: focus=M.field active=no entry=15' 'wait active yes 500'
answers_are 'ok' 'close M'
answers_are 'ok focus=MultiLineEd active=yes entry=18' 'wait focus MultiLineEd'

fb_log "a window of its own, activated, and the bench's again"
answers_are 'ok' 'open window W'
answers_are 'ok focus=W.field active=no entry=23' 'wait focus W.field'
answers_are 'ok' 'activate Dlg'
answers_are 'ok focus=MultiLineEd active=yes entry=29' 'wait focus MultiLineEd'
answers_are 'ok' 'activate W'
answers_are 'ok focus=W.field active=no entry=35' 'wait focus W.field'
answers_are 'ok' 'close W'
answers_are 'ok focus=MultiLineEd active=yes entry=38' 'wait focus MultiLineEd'

fb_log "what cannot be opened, closed or activated"
answers_are $'ok\nerror a window named \'A\' is open already\nerror a window named \'Dlg\' is open already' \
  'open window A' 'open dialog A' 'open modal Dlg'
answers_are $'ok\nerror no window opened is named \'A\'' 'close A' 'close A'
answers_are "error no window is named 'Nobody': Dlg, or one opened" 'activate Nobody'
answers_are "error a window's name has 1 to 32 letters, digits, '-' or '_'" 'open window a.b'
answers_are 'error open takes a kind and a name: open window|dialog|modal NAME' 'open popup P'
answers_are 'ok focus=MultiLineEd active=yes entry=46' 'wait focus MultiLineEd'

fb_log "the combo box's list, a popup"
xdotool mousemove "$((FB_X0 + 244))" "$((FB_Y0 + 432))" click 1
fb_wait_until 5000 fb_popup_open || fb_fail "the combo box's list did not open"
fb_key Escape
answers_are 'ok focus=Combo active=yes entry=51' 'wait focus Combo'
fb_wait_until 5000 fb_popup_closed || fb_fail "Escape did not close the list"
answers_are 'ok 51' sync

fb_log "the log view's context menu, a popup of its own"
fb_click "${FB_AT_log[@]}" 3
fb_wait_until 5000 fb_popup_open || fb_fail "the context menu did not open"
fb_key Escape
answers_are 'ok focus=MultiLineEd active=yes entry=56' 'wait focus MultiLineEd'
fb_wait_until 5000 fb_popup_closed || fb_fail "Escape did not close the menu"
same "the window records" \
  "Dlg shown
D shown
D hidden
D destroyed
M shown
M hidden
M destroyed
W shown
W hidden
W destroyed
A shown
A hidden
A destroyed
Combo.popup shown
Combo.popup hidden
MultiLineEd.popup shown
MultiLineEd.popup hidden
MultiLineEd.popup destroyed" "$(window_records)"
fb_trace_check

fb_log "the bench's window destroyed by another client"
xdotool windowclose "$FB_WIN"
fb_wait_exit 5000 || fb_fail "still running 5 s after its window was destroyed"
[ "$FB_STATUS" -eq 1 ] || fb_fail "exit status $FB_STATUS after the window was destroyed, not 1"
fb_trace_check --ended
[ "$(fb_trace_py get "$FB_TRACE" end by)" = destroyed ] ||
  fb_fail "the end record says the run ended by '$(fb_trace_py get "$FB_TRACE" end by)'"
[ "$(fb_trace_py get "$FB_TRACE" end status)" = 1 ] || fb_fail "the end record's status is not 1"
grep -q 'was destroyed by another program' "$(fb_file app.log)" || fb_fail "nothing said on standard error"
fb_log "PASS"
