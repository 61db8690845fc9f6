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

# sway will not run as root.  Then it runs as nobody, with a runtime
# directory of its own; the clients, the bench among them, connect to its
# socket by path.
home=$FB_TMP/sway
mkdir -m 700 "$home"
as=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 711 "$FB_TMP"
  chown 65534:65534 "$home"
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
# Every window floats, so that a second one does not resize the bench;
# alt+F4 closes the focused window, as openbox's close key does on X; an
# xdg-activation request gets the focus (sway's default only marks the
# window urgent).
cat >"$FB_TMP/sway.config" <<'EOF'
output HEADLESS-1 mode 1024x768 position 0 0
xwayland disable
for_window [title=".*"] floating enable
bindsym Mod1+F4 kill
focus_on_window_activation focus
EOF
chmod 644 "$FB_TMP/sway.config"
"${as[@]}" env HOME="$home" XDG_RUNTIME_DIR="$home" XDG_CONFIG_HOME="$home" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway --config "$FB_TMP/sway.config" >"$FB_TMP/sway.log" 2>&1 </dev/null &
fb_own $!
fb_keep_log "$FB_TMP/sway.log"
socket=''
sway_up() {
  local s
  for s in "$home"/wayland-*; do
    [ -S "$s" ] && socket=$s && return 0
  done
  return 1
}
fb_wait_until 10000 sway_up || fb_fail "sway did not start within 10 s"
export WAYLAND_DISPLAY=$socket

# wayvnc 0.5 can die as a client's connection closes while it sends that
# client the clipboard (a crash in neatvnc's nvnc_send_cut_text, or a
# SIGPIPE, which it is kept from here): every rfb.py call is a connection of
# its own, and the log is read through the clipboard.  The closing client's
# input was taken in by then (rfb.py reads the screen back after it), so a
# wayvnc found dead is started again before the next call.
port=$(fb_free_port)
wayvnc_pid=''
start_wayvnc() {
  (trap '' PIPE && exec wayvnc 127.0.0.1 "$port") >>"$FB_TMP/wayvnc.log" 2>&1 </dev/null &
  wayvnc_pid=$!
  fb_own "$wayvnc_pid"
}
start_wayvnc
fb_keep_log "$FB_TMP/wayvnc.log"

# Under the sanitizers, LeakSanitizer would fail the run at its end on
# what Qt's Wayland client keeps and never frees (activation tokens, the
# clipboard's data sources, the compositor's globals, EGL's state), with
# stacks too short on the system libraries to suppress only those.  The
# program's own code is checked for leaks by the runs on X and offscreen.
FB_TRACE=$FB_TMP/trace.jsonl
FB_CONTROL=$FB_TMP/control.sock
fb_keep_log "$FB_TRACE"
start_bench() {
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 QT_QPA_PLATFORM=wayland \
    "$app" --trace="$FB_TRACE" --control="$FB_CONTROL" >>"$FB_TMP/app.log" 2>&1 </dev/null &
  FB_PID=$!
}
start_bench
fb_keep_log "$FB_TMP/app.log"

# rfb.py against wayvnc; the last call's messages are kept for a failure.
rfb() {
  if fb_ended "$wayvnc_pid"; then
    fb_log "wayvnc ended as a connection closed; starting it again"
    start_wayvnc
  fi
  fb_rfb_check "$port" "$@" 2>"$FB_TMP/rfb.log"
}
fb_keep_log "$FB_TMP/rfb.log"

# The compositor places the window: its client area is where the light
# green 800x600 box is on the screen.
find_client_area() {
  origin=$(rfb --colour 99FF99 --find 800x600) ||
    fb_fail "no 800x600 light green client area on the screen within 15 s$(fb_running || echo '; the program ended')"
  read -r x0 y0 <<<"$origin"
  fb_log "the client area stands at ($x0,$y0)"
}
find_client_area

# click X Y [BUTTON]: at a point of the client area.
click() { rfb --click "$((x0 + $1)),$((y0 + $2)),${3:-1}" || fb_fail "cannot click at ($1,$2)"; }
key() {
  local args=() k
  for k in "$@"; do args+=(--key "$k"); done
  rfb "${args[@]}" || fb_fail "cannot press $*"
}

# The log read back as on X (fb_read_log: a marker on the clipboard first,
# then ctrl+a, ctrl+c in the log view), through the Wayland clipboard and
# wayvnc's keyboard.
fb_clipboard_to() { timeout 2 wl-paste --no-newline >"$1" 2>/dev/null; }
fb_clipboard_hold() {
  wl-copy --foreground <"$1" >/dev/null 2>&1 &
  FB_CLIP_PID=$!
}
fb_key() { key "$@"; }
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
  rfb --colour "$1" --at "$((x0 + FB_AT_sle1_bg[0])),$((y0 + FB_AT_sle1_bg[1]))" --deadline 5 ||
    fb_fail "the first edit field does not turn #$1 $2"
}

fb_log "clicks through the controls"
click "${FB_AT_sle1[@]}"
click "${FB_AT_sle2[@]}"
click "${FB_AT_push[@]}"
sle1_is 00FF00 "after a click on the push button"
click "${FB_AT_stat[@]}"
click "${FB_AT_combo[@]}"
click "${FB_AT_log[@]}"
fb_trace_expect_more "${FB_CLICK_ROUND_LOG[@]}"

fb_log "the Tab round and the Shift+Tab round"
key Tab Tab Tab Tab Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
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
key Tab
for k in Return KP_Enter space; do
  key "$k"
  sle1_is 00FF00 "after $k on the push button"
  key shift+Tab
  sle1_is FFFF99 "after Shift+Tab from it"
done
key shift+Tab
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
  swaymsg --socket "$(echo "$home"/sway-ipc.*.sock)" --raw -t get_tree | "$FB_PYTHON" -c '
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
key alt+F4
fb_wait_until 5000 fb_ended "$second" || fb_fail "alt+F4 did not close the second window"
click "${FB_AT_draw[@]}"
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
  click "${at[@]}"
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
find_client_area

fb_log "text and Tab, Shift+Tab typed ahead into the log view: $rounds rounds"
burst=()
for ((r = 0; r < rounds; r++)); do
  burst+=(a Tab shift+Tab b)
  FB_LOG_LINES[-1]+=a
  fb_moves "$log_label" "$push_label" "$log_label"
  FB_LOG_LINES[-1]+=b
done
key "${burst[@]}"
fb_expect "${FB_LOG_LINES[@]}"

fb_log "Return, then Tab, on the push button: $rounds rounds"
burst=()
for ((r = 0; r < rounds; r++)); do
  burst+=(Tab Return Tab shift+Tab shift+Tab shift+Tab)
  fb_moves "$log_label" "$push_label" "$sle1_label" "$sle2_label" "$sle1_label" "$push_label" "$log_label"
done
key "${burst[@]}"
fb_expect "${FB_LOG_LINES[@]}"

# Escape in the combo box's open list closes the list only; sent in one
# connection with what opens the list, it reaches the list all the same.
# The list takes the input focus while it is open and gives it back.
fb_log "Escape in the combo box's open list"
rfb --click "$((x0 + 244)),$((y0 + 432)),1" --key Escape || fb_fail "cannot click the combo's arrow"
fb_entry "$log_label" 'Kill Input'
fb_entry "$combo_label" 'Set  Input'
FB_LOG_LINES+=('')
fb_entry "$combo_label" LbDown
fb_entry "$combo_label" 'Kill Input'
fb_entry "$combo_label" 'Set  Input'
key alt+Down Escape
fb_entry "$combo_label" 'Kill Input'
fb_entry "$combo_label" 'Set  Input'
fb_running || fb_fail "Escape in the combo box's list ended the run"
# Tab from the combo box goes round to the log view, for the copy.
key Tab
fb_moves "$combo_label" "$log_label"
fb_expect "${FB_LOG_LINES[@]}"

fb_escape_ends 2000
fb_log "PASS"
