#!/usr/bin/env bash
# --layers on Wayland (headless sway, input through wayvnc): a table of
# scenarios, each with the layer records it must give in that order, the
# divergences it must give (none here: sway takes the toplevel's
# activated state away with the keyboard) and each layer's settled view
# the control channel answers after it.  Another client's window taking
# the focus, a layer-shell surface with exclusive keyboard, and the
# bench's own popups, which take no keyboard from it.
set -euo pipefail
app=${1:?usage: sway_layers.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require sway swaymsg wayvnc setpriv weston-flower gtk-layer-demo "$FB_PYTHON"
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
# alt+F4 closes the focused window, as openbox's close key does on X.
cat >"$FB_TMP/sway.config" <<'EOF'
output HEADLESS-1 mode 1024x768 position 0 0
xwayland disable
for_window [title=".*"] floating enable
bindsym Mod1+F4 kill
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
    "$app" --layers --trace="$FB_TRACE" --control="$FB_CONTROL" >>"$FB_TMP/app.log" 2>&1 </dev/null &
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

fb_trace_expect "${FB_START_LOG[@]}"
[ "$(fb_trace_py get "$FB_TRACE" start layers)" = \
  '{"observed": ["wayland", "qt"], "settle_us": 100000, "unobserved": null}' ] ||
  fb_fail "the start record's layers are $(fb_trace_py get "$FB_TRACE" start layers)"

# The layers' records since the scenario began match, and the control
# channel answers the views expected (a regular expression).
scenario_done() {
  fb_trace_py layers-match "$FB_TRACE" "$from" "${records[@]}" || return 1
  answer=$(fb_control layers) && [[ $answer =~ ^$views$ ]]
}

# scenario NAME ACTION VIEWS RECORD...: runs ACTION, then waits until the
# RECORDs have come (a RECORD after ! must not come) and the layers
# settled on VIEWS.
scenario() {
  local name=$1 action=$2
  views=$3
  shift 3
  records=("$@")
  fb_log "scenario: $name"
  from=$(fb_trace_py count "$FB_TRACE")
  eval "$action"
  if ! fb_wait_until 8000 scenario_done; then
    fb_trace_py layers "$FB_TRACE" "$from" | sed 's/^/  record: /' >&2
    fb_fail "$name: not the records expected (${records[*]}), or not the views '$views' (the last answer: '${answer:-}')"
  fi
}

quiet='divergence=none settled=yes'
# In the bench from the start, after the first enter.
scenario "the bench's window has the keyboard" : \
  "ok wayland=Dlg qt=Dlg focus=MultiLineEd $quiet"

second=''
flower_starts() {
  weston-flower >"$FB_TMP/second.log" 2>&1 </dev/null &
  second=$!
  fb_own "$second"
}
scenario "another client's window takes the focus" flower_starts \
  "ok wayland=foreign qt=none focus=none $quiet" \
  'wayland leave Dlg' 'qt ActiveWindow none'
scenario "and gives it back as it closes" 'fb_stop "$second"' \
  "ok wayland=Dlg qt=Dlg focus=MultiLineEd $quiet" \
  'wayland enter Dlg' 'qt ActiveWindow Dlg'

demo=''
layer_starts() {
  GDK_BACKEND=wayland gtk-layer-demo --keyboard=exclusive >"$FB_TMP/layer.log" 2>&1 </dev/null &
  demo=$!
  fb_own "$demo"
}
fb_keep_log "$FB_TMP/layer.log"
scenario "a layer surface with exclusive keyboard" layer_starts \
  "ok wayland=foreign qt=none focus=none $quiet" \
  'wayland leave Dlg' 'qt ActiveWindow none'
scenario "and the keyboard back when it goes" 'fb_stop "$demo"' \
  "ok wayland=Dlg qt=Dlg focus=MultiLineEd $quiet" \
  'wayland enter Dlg' 'qt ActiveWindow Dlg'

# The bench's own popups, each opened and closed by Escape in one
# connection (the Escape waits for the popup, as typed-ahead input does):
# an xdg_popup with a grab, and the keyboard stays with the bench's
# surface.  Qt logs the focus going into the popup and back, reason Popup.
popups() { grep -c '"reason":"Popup"' "$FB_TRACE" || true; }
popup_entries() { (($(popups) >= popups_before + 2)); }
popup() {  # popup X Y BUTTON
  popups_before=$(popups)
  rfb --click "$((x0 + $1)),$((y0 + $2)),$3" --key Escape || fb_fail "cannot click at ($1,$2)"
  fb_wait_until 5000 popup_entries || fb_fail "no popup took the focus and gave it back"
}
scenario "the combo box's list, opened and closed" 'popup 238 432 1' \
  "ok wayland=Dlg qt=Dlg focus=Combo $quiet" '!wayland .*'
scenario "the log view's context menu, opened and closed" 'popup 450 500 3' \
  "ok wayland=Dlg qt=Dlg focus=MultiLineEd $quiet" '!wayland .*'

[ "$(grep -c 'the layers disagree' "$FB_TMP/app.log" || true)" -eq 0 ] || {
  cat "$FB_TMP/app.log" >&2
  fb_fail "a divergence told on standard error"
}
fb_control quit >/dev/null
fb_wait_exit 5000 || fb_fail "quit did not end the run"
fb_trace_check --ended
fb_log "PASS"
