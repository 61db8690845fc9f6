#!/usr/bin/env bash
# --layers on X (Xvfb with openbox): a table of scenarios, each with the
# layer records it must give in that order (others may come between), the
# divergences it must give (and no others), and each layer's settled view
# the control channel answers after it.  A keyboard grab by another client
# (xpeer) is the one lasting divergence, told in the trace and in one line
# on standard error each way; clicks, Alt+Tab, the focus set without
# activation and the bench's own popups are transients.  On the offscreen
# platform the option is taken and the first record says that no layer
# below Qt is observable.
set -euo pipefail
app=${1:?usage: layers.sh PATH-TO-focus-bench PATH-TO-xpeer}
xpeer=${2:?usage: layers.sh PATH-TO-focus-bench PATH-TO-xpeer}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start

fb_log "offscreen: the option is taken, and no layer below Qt is observable"
FB_TRACE=$FB_TMP/offscreen.jsonl
FB_CONTROL=$FB_TMP/offscreen.sock
fb_keep_log "$FB_TRACE"
QT_QPA_PLATFORM=offscreen "$app" --layers --trace="$FB_TRACE" --control="$FB_CONTROL" \
  >"$FB_TMP/offscreen.log" 2>&1 </dev/null &
FB_PID=$!
fb_trace_expect "${FB_START_LOG[@]}"
layers=$(fb_trace_py get "$FB_TRACE" start layers)
want='{"observed": ["qt"], "settle_us": null, "unobserved": "the offscreen platform has no window system below Qt to observe"}'
[ "$layers" = "$want" ] || fb_fail "the offscreen start record's layers are $layers"
[ "$(fb_control layers 'wait agreed' quit)" = \
  $'ok qt=Dlg focus=MultiLineEd divergence=none settled=yes\nok qt=Dlg focus=MultiLineEd divergence=none settled=yes\nok' ] ||
  fb_fail "layers and wait agreed on offscreen answer '$(fb_control layers 2>&1)'"
fb_wait_exit 5000 || fb_fail "quit did not end the offscreen run"
fb_trace_check --ended

# Another client's window, right of the bench's, mapped first so that the
# bench takes the focus from it.
peer=(850 100 150 150) peer_at=(920 170)
"$xpeer" window "${peer[@]}" >"$FB_TMP/peer" </dev/null &
fb_own $!
peer_mapped() { grep -q '^0x' "$FB_TMP/peer"; }
fb_wait_until 5000 peer_mapped || fb_fail "xpeer did not map its window"

fb_trace_app_start "$app" --layers
fb_trace_expect "${FB_START_LOG[@]}"
[ "$(fb_trace_py get "$FB_TRACE" start layers)" = \
  '{"observed": ["x", "wm", "qt"], "settle_us": 300000, "unobserved": null}' ] ||
  fb_fail "the start record's layers are $(fb_trace_py get "$FB_TRACE" start layers)"
app_log=$(fb_file app.log)

quiet='divergence=none settled=yes'
fb_layers_scenario "a click out, onto another client's window" \
  'xdotool mousemove --sync "${peer_at[@]}" click 1' \
  "ok x=foreign wm=foreign qt=none focus=none $quiet" \
  'x FocusOut Dlg Normal \S+' 'x InputFocus foreign' 'wm ActiveWindow foreign' \
  'qt ActiveWindow none'
fb_layers_scenario "a click back into the first edit field" \
  'fb_click 150 230 1' \
  "ok x=Dlg wm=Dlg qt=Dlg focus=Sle1 $quiet" \
  'x FocusIn Dlg Normal \S+' 'x InputFocus Dlg' 'qt ActiveWindow Dlg'

# The grab lasts until xpeer's standard input ends: past the settle time,
# until the divergence is told.
grab_starts() {
  coproc GRAB { exec "$xpeer" grab; }
  fb_own "$GRAB_PID"
  read -r -t 10 said <&"${GRAB[0]}" && [ "$said" = grabbed ] || fb_fail "xpeer could not grab the keyboard"
}
grab_ends() {
  local to=${GRAB[1]}
  eval "exec $to>&-"
  fb_wait_until 5000 fb_ended "$GRAB_PID" || fb_fail "xpeer did not let the keyboard go"
}
fb_layers_scenario "another client grabs the keyboard" grab_starts \
  "ok x=Dlg wm=Dlg qt=none focus=none divergence=keyboard-without-active settled=yes" \
  'x FocusOut Dlg Grab \S+' 'x InputFocus Dlg' 'qt ActiveWindow none' \
  'divergence keyboard-without-active'
# While the grab lasts, a wait for the layers to agree runs out; one with
# a longer limit, sent first, is answered once they agree again.
fb_trace_py send "$FB_CONTROL" 'wait agreed 20000' >"$FB_TMP/agreed" &
waiter=$!
fb_own "$waiter"
diverged='x=Dlg wm=Dlg qt=none focus=none divergence=keyboard-without-active settled=yes'
[ "$(fb_control 'wait agreed 200')" = "error timeout after 200 ms: $diverged" ] ||
  fb_fail "wait agreed during the grab answers '$(fb_control 'wait agreed 200')'"
fb_layers_scenario "and lets it go" grab_ends \
  "ok x=Dlg wm=Dlg qt=Dlg focus=Sle1 $quiet" \
  'x FocusIn Dlg Ungrab \S+' 'qt ActiveWindow Dlg' 'agreed keyboard-without-active'
fb_wait_until 5000 fb_ended "$waiter" || fb_fail "wait agreed is not answered once the layers agree"
[ "$(cat "$FB_TMP/agreed")" = "ok x=Dlg wm=Dlg qt=Dlg focus=Sle1 $quiet" ] ||
  fb_fail "wait agreed answers '$(cat "$FB_TMP/agreed")' once the layers agree"
told=$(grep -c 'focus-bench: the layers' "$app_log" || true)
grep -q "focus-bench: the layers disagree after entry [0-9]* (x=Dlg wm=Dlg qt=none focus=none): the X server's focus stays on the bench, but Qt has no active window: usually another client grabs the keyboard" "$app_log" &&
  grep -q 'focus-bench: the layers agree again after entry [0-9]*, [0-9.]* s later (x=Dlg wm=Dlg qt=Dlg focus=Sle1)' "$app_log" &&
  [ "$told" -eq 2 ] || {
  cat "$app_log" >&2
  fb_fail "not the two lines on standard error for the grab"
}

# The bench's own popups grab the keyboard themselves: the server's focus
# stays on the dialog, and so does Qt's active window.
fb_layers_scenario "the combo box's list, opened and closed" \
  'fb_click 238 432 1; fb_escape_closes_popup "the combo box'"'"'s list"' \
  "ok x=Dlg wm=Dlg qt=Dlg focus=Combo $quiet" \
  'x FocusOut Dlg Grab \S+' 'x FocusIn QComboBoxPrivateContainer Grab \S+' \
  'x InputFocus Dlg' 'x FocusIn Dlg Ungrab \S+'
fb_layers_scenario "the log view's context menu, opened and closed" \
  'fb_click 450 500 3; fb_escape_closes_popup "the log view'"'"'s context menu"' \
  "ok x=Dlg wm=Dlg qt=Dlg focus=MultiLineEd $quiet" \
  'x FocusOut Dlg Grab \S+' 'x FocusIn \S+ Grab \S+' 'x InputFocus Dlg' \
  'x FocusIn Dlg Ungrab \S+'

# Alt+Tab: openbox grabs the keyboard while Alt is down and moves the focus
# on its release.
fb_layers_scenario "Alt+Tab to the other window" 'fb_key alt+Tab' \
  "ok x=foreign wm=foreign qt=none focus=none $quiet" \
  'x FocusOut Dlg Grab \S+' 'x InputFocus foreign' 'qt ActiveWindow none'
fb_layers_scenario "Alt+Tab back" 'fb_key alt+Tab' \
  "ok x=Dlg wm=Dlg qt=Dlg focus=MultiLineEd $quiet" \
  'x FocusIn Dlg \S+ \S+' 'x InputFocus Dlg' 'qt ActiveWindow Dlg'

# The server's focus set on the bench's window without asking the window
# manager to activate it (openbox follows on its own).
fb_layers_scenario "away again" 'xdotool mousemove --sync "${peer_at[@]}" click 1' \
  "ok x=foreign wm=foreign qt=none focus=none $quiet" 'qt ActiveWindow none'
fb_layers_scenario "xdotool windowfocus, with no activation" 'xdotool windowfocus "$FB_WIN"' \
  "ok x=Dlg wm=\\S+ qt=Dlg focus=MultiLineEd $quiet" \
  'x FocusIn Dlg Normal \S+' 'x InputFocus Dlg' 'qt ActiveWindow Dlg'

[ "$(grep -c 'focus-bench: the layers' "$app_log" || true)" -eq 2 ] || {
  cat "$app_log" >&2
  fb_fail "a line on standard error for a transient"
}
fb_escape_ends 5000
fb_trace_check --ended
fb_log "PASS"
