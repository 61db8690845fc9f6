#!/usr/bin/env bash
# The bench on a real Wayland compositor, driven by real input: a headless
# sway, with wayvnc's virtual pointer and keyboard fed over RFB by rfb.py.
# A round of clicks over the controls and the Tab round both ways, read
# through the trace once sync has answered them; the start, Return, keypad
# Enter and Space on the push button, and the display focus taken by a
# second window and given back, read back from the log view through the
# Wayland clipboard after ctrl+a, ctrl+c; a hundred clicks, each waited
# for through the control channel; and Escape.  Each with its exact
# log; then, in a second run, keys typed ahead and Escape in the combo
# box's open list.
# shellcheck disable=SC2154  # FB_AT_* and FB_LABEL_* come from tests/lib/controls.def
set -euo pipefail
app=${1:?usage: sway.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require sway swaymsg wayvnc wl-copy wl-paste setpriv weston-flower "$FB_PYTHON"
dpkg-query -W -f='${Status}' qt6-wayland 2>/dev/null | grep -q 'install ok installed' ||
  fb_missing "qt6-wayland (Qt's wayland platform)"
fb_scratch_start
[ -x "$app" ] || fb_fail "not an executable: $app"

# An xdg-activation request gets the focus (sway's default only marks the
# window urgent).
fb_sway_start 'focus_on_window_activation focus'
fb_wayvnc_start
start_bench() { fb_sway_app_start "$app"; }
start_bench
fb_sway_find_client_area

# The log read back as on X (fb_read_log: a marker on the clipboard first,
# then ctrl+a, ctrl+c in the log view), through the Wayland clipboard and
# wayvnc's keyboard.
fb_clipboard_to() { timeout 2 wl-paste --no-newline >"$1" 2>/dev/null; }
fb_clipboard_hold() {
  wl-copy --foreground <"$1" >/dev/null 2>&1 &
  FB_CLIP_PID=$!
}
fb_key() { fb_rfb_key "$@"; }
FB_EXPECT_MS=8000

fb_expect "${FB_START_LOG[@]}"
# On Wayland the compositor places the window and does not say where; the
# bench is known by its app id and has no X window.
start_is() {  # start_is KEY VALUE
  [ "$(fb_trace_py get "$FB_TRACE" start "$1")" = "$2" ] ||
    fb_fail "the start record's $1 is '$(fb_trace_py get "$FB_TRACE" start "$1")', not '$2'"
}
start_is geometry '{"x": null, "y": null, "width": 800, "height": 600}'
start_is app_id focus-bench
start_is window ''
start_is pid "$FB_PID"

# Points of the client area (tests/lib/controls.def): on each control,
# and a point of plain background inside the first edit field, left of
# its centred text.

# The push button's handler runs when the bench takes the press from its
# queue: input sent after a press waits until the first edit field shows
# the focus it got, as a person's would.
sle1_is() {  # sle1_is RRGGBB WHAT
  fb_rfb --colour "$1" --at "$((x0 + FB_AT_sle1_bg[0])),$((y0 + FB_AT_sle1_bg[1]))" --deadline 5 ||
    fb_fail "the first edit field does not turn #$1 $2"
}

fb_log "clicks through the controls"
fb_rfb_click "${FB_AT_sle1[@]}"
fb_rfb_click "${FB_AT_sle2[@]}"
fb_rfb_click "${FB_AT_push[@]}"
sle1_is 00FF00 "after a click on the push button"
fb_rfb_click "${FB_AT_stat[@]}"
fb_rfb_click "${FB_AT_combo[@]}"
fb_rfb_click "${FB_AT_log[@]}"
fb_trace_expect_more "${FB_CLICK_ROUND_LOG[@]}"

fb_log "the Tab round and the Shift+Tab round"
fb_rfb_key Tab Tab Tab Tab Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
fb_trace_expect_more '0023    MultiLineEd Kill Input' \
       '0024        Push    Set  Input' \
       '0025        Push    Kill Input' \
       '0026        Sle1    Set  Input' \
       '0027        Sle1    Kill Input' \
       '0028        Sle2    Set  Input' \
       '0029        Sle2    Kill Input' \
       '0030        Combo   Set  Input' \
       '0031        Combo   Kill Input' \
       '0032    MultiLineEd Set  Input' \
       '0033    MultiLineEd Kill Input' \
       '0034        Combo   Set  Input' \
       '0035        Combo   Kill Input' \
       '0036        Sle2    Set  Input' \
       '0037        Sle2    Kill Input' \
       '0038        Sle1    Set  Input' \
       '0039        Sle1    Kill Input' \
       '0040        Push    Set  Input' \
       '0041        Push    Kill Input' \
       '0042    MultiLineEd Set  Input'

fb_log "Return, keypad Enter and Space on the push button"
# Each press moves the focus to the first edit field; Shift+Tab goes back
# to the button.
fb_rfb_key Tab
for k in Return KP_Enter space; do
  fb_rfb_key "$k"
  sle1_is 00FF00 "after $k on the push button"
  fb_rfb_key shift+Tab
  sle1_is FFFF99 "after Shift+Tab from it"
done
fb_rfb_key shift+Tab
press=('        Push    Kill Input' '        Sle1    Set  Input'
       '        Sle1    Kill Input' '        Push    Set  Input')
fb_expect_more '0043    MultiLineEd Kill Input' \
       '0044        Push    Set  Input' \
       "0045${press[0]}" "0046${press[1]}" "0047${press[2]}" "0048${press[3]}" \
       "0049${press[0]}" "0050${press[1]}" "0051${press[2]}" "0052${press[3]}" \
       "0053${press[0]}" "0054${press[1]}" "0055${press[2]}" "0056${press[3]}" \
       '0057        Push    Kill Input' \
       '0058    MultiLineEd Set  Input'

fb_log "the display focus taken by a second window and given back"
# Which window has the keyboard, as sway has it: the title of the focused
# window, empty when none.
focused() {
  swaymsg --socket "$(echo "$FB_SWAY_HOME"/sway-ipc.*.sock)" --raw -t get_tree | "$FB_PYTHON" -c '
import json, sys
def walk(node):
    if node.get("focused"):
        return node.get("name") or ""
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        found = walk(child)
        if found is not None:
            return found
    return None
print(walk(json.load(sys.stdin)) or "")'
}
focused_is() { [ "$(focused)" = "$1" ]; }
weston-flower >"$FB_TMP/second.log" 2>&1 </dev/null &
second=$!
fb_own "$second"
fb_keep_log "$FB_TMP/second.log"
fb_wait_until 5000 focused_is Flower ||
  fb_fail "the second window did not take the focus (focused: '$(focused)')"
# Closed the way a person closes it, by the compositor's close key; a click
# on the bench's drawing area gives the bench the focus back.
fb_rfb_key alt+F4
fb_wait_until 5000 fb_ended "$second" || fb_fail "alt+F4 did not close the second window"
fb_rfb_click "${FB_AT_draw[@]}"
fb_wait_until 5000 focused_is "$FB_TITLE" ||
  fb_fail "a click did not give the bench the focus back (focused: '$(focused)')"
fb_expect_more '0059 Dlg       Kill Display' \
       '0060    MultiLineEd  ==> Kill Display' \
       '0061    MultiLineEd Kill Input' \
       '0062 Dlg       Set  Display' \
       '0063    MultiLineEd  ==> Set  Display' \
       '0064    MultiLineEd Set  Input' \
       '' \
       '0065    Draw   LbDown'

# A click through wayvnc reaches the bench only after wayvnc and sway have
# passed it on, which no sync covers: each round waits for the click's
# last entry, and its answer must name the field clicked.
rounds=100
fb_log "$rounds rounds of a click and wait entry"
entry=65
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then at=("${FB_AT_sle1[@]}") to=Sle1; else at=("${FB_AT_sle2[@]}") to=Sle2; fi
  fb_rfb_click "${at[@]}"
  entry=$((entry + 3))
  answer=$(fb_control "wait entry $entry") || fb_fail "wait entry $entry got no answer"
  [ "$answer" = "ok focus=$to active=yes entry=$entry" ] ||
    fb_fail "round $r: wait entry $entry answers '$answer'"
done
fb_trace_check

# Windows opened through the control channel: where sway puts the focus
# as they come and go, and the bench's own window activated again through
# xdg-activation.  (The last round left the focus in the second field.)
fb_log "a dialog and a window opened, activated and closed"
answers_are() {  # answers_are EXPECTED COMMAND...
  local expected=$1 answer
  shift
  answer=$(fb_control "$@") || fb_fail "'$*' got no answer"
  [ "$answer" = "$expected" ] || fb_fail "'$*' answers '$answer', not '$expected'"
}
answers_are ok 'open dialog D'
answers_are "ok focus=D.field active=no entry=$((entry + 5))" 'wait focus D.field'
answers_are ok 'close D'
answers_are "ok focus=Sle2 active=yes entry=$((entry + 8))" 'wait focus Sle2'
entry=$((entry + 8))
answers_are ok 'open window W'
answers_are "ok focus=W.field active=no entry=$((entry + 5))" 'wait focus W.field'
answers_are "ok focus=W.field active=no entry=$((entry + 5))" 'wait active no'
answers_are ok 'activate Dlg'
answers_are "ok focus=Sle2 active=yes entry=$((entry + 11))" 'wait focus Sle2'
answers_are ok 'close W'
answers_are "ok focus=Sle2 active=yes entry=$((entry + 11))" 'wait quiet 200'
fb_trace_check

fb_escape_ends 2000

# Keys typed ahead, in a bench of its own: each burst is one connection's
# keys, sent at once, forty rounds of it, and the log must come out
# exactly as if every key had waited for the one before it.  Text typed
# into the log view (its caret never placed, so the log is read only at
# the end) lands after the entries of the Tab and Shift+Tab typed before
# it; a Tab after Return on the push button goes on from the first edit
# field, where the button sends the focus.
rounds=40
log_label=$FB_LABEL_log push_label=$FB_LABEL_push sle1_label=$FB_LABEL_sle1
sle2_label=$FB_LABEL_sle2 combo_label=$FB_LABEL_combo
fb_log_start
start_bench
fb_sway_find_client_area

fb_log "text and Tab, Shift+Tab typed ahead into the log view: $rounds rounds"
burst=()
for ((r = 0; r < rounds; r++)); do
  burst+=(a Tab shift+Tab b)
  FB_LOG_LINES[-1]+=a
  fb_moves "$log_label" "$push_label" "$log_label"
  FB_LOG_LINES[-1]+=b
done
fb_rfb_key "${burst[@]}"
fb_expect "${FB_LOG_LINES[@]}"

fb_log "Return, then Tab, on the push button: $rounds rounds"
burst=()
for ((r = 0; r < rounds; r++)); do
  burst+=(Tab Return Tab shift+Tab shift+Tab shift+Tab)
  fb_moves "$log_label" "$push_label" "$sle1_label" "$sle2_label" "$sle1_label" "$push_label" "$log_label"
done
fb_rfb_key "${burst[@]}"
fb_expect "${FB_LOG_LINES[@]}"

# Escape in the combo box's open list closes the list only; sent in one
# connection with what opens the list, it reaches the list all the same.
# The list takes the input focus while it is open and gives it back.
fb_log "Escape in the combo box's open list"
fb_rfb --click "$((x0 + 244)),$((y0 + 432)),1" --key Escape || fb_fail "cannot click the combo's arrow"
fb_entry "$log_label" 'Kill Input'
fb_entry "$combo_label" 'Set  Input'
FB_LOG_LINES+=('')
fb_entry "$combo_label" LbDown
fb_entry "$combo_label" 'Kill Input'
fb_entry "$combo_label" 'Set  Input'
fb_rfb_key alt+Down Escape
fb_entry "$combo_label" 'Kill Input'
fb_entry "$combo_label" 'Set  Input'
fb_running || fb_fail "Escape in the combo box's list ended the run"
# Tab from the combo box goes round to the log view, for the copy.
fb_rfb_key Tab
fb_moves "$combo_label" "$log_label"
fb_expect "${FB_LOG_LINES[@]}"

fb_escape_ends 2000
fb_log "PASS"
