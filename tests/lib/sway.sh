# shellcheck shell=bash disable=SC2034  # FB_ variables are read by the scripts that source this
# The bench on a headless sway, driven through wayvnc over RFB (rfb.py).
#   fb_sway_start [CONFIG-LINE...]  a headless sway, as nobody when run as
#                             root; WAYLAND_DISPLAY set to its socket and
#                             FB_SWAY_HOME to its runtime directory
#   fb_wayvnc_start           wayvnc on sway, on FB_VNC_PORT
#   fb_sway_app_start PROGRAM ARG...  the bench on sway with a trace
#                             (FB_TRACE) and control channel (FB_CONTROL)
#   fb_rfb ARGS...            rfb.py against wayvnc, started again if it died
#   fb_sway_find_client_area  the client area's origin on the screen: x0 y0
#   fb_rfb_click X Y [BUTTON] a click at a point of the client area
#   fb_rfb_key KEY...         keys pressed through wayvnc

# sway will not run as root.  Then it runs as nobody, with a runtime
# directory of its own; the clients, the bench among them, connect to its
# socket by path.  Every window floats, so that a second one does not
# resize the bench; alt+F4 closes the focused window, as openbox's close
# key does on X.
fb_sway_start() {
  local as=()
  FB_SWAY_HOME=$FB_TMP/sway
  mkdir -m 700 "$FB_SWAY_HOME"
  if [ "$(id -u)" -eq 0 ]; then
    chmod 711 "$FB_TMP"
    chown 65534:65534 "$FB_SWAY_HOME"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  {
    cat <<'CONFIG'
output HEADLESS-1 mode 1024x768 position 0 0
xwayland disable
for_window [title=".*"] floating enable
bindsym Mod1+F4 kill
CONFIG
    [ $# -eq 0 ] || printf '%s\n' "$@"
  } >"$FB_TMP/sway.config"
  chmod 644 "$FB_TMP/sway.config"
  "${as[@]}" env HOME="$FB_SWAY_HOME" XDG_RUNTIME_DIR="$FB_SWAY_HOME" XDG_CONFIG_HOME="$FB_SWAY_HOME" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway --config "$FB_TMP/sway.config" >"$FB_TMP/sway.log" 2>&1 </dev/null &
  fb_own $!
  fb_keep_log "$FB_TMP/sway.log"
  fb_wait_until 10000 fb_sway_up || fb_fail "sway did not start within 10 s"
  export WAYLAND_DISPLAY=$FB_SWAY_SOCKET
}
fb_sway_up() {
  local s
  for s in "$FB_SWAY_HOME"/wayland-*; do
    [ -S "$s" ] && FB_SWAY_SOCKET=$s && return 0
  done
  return 1
}

# wayvnc 0.5 can die as a client's connection closes while it sends that
# client the clipboard (a crash in neatvnc's nvnc_send_cut_text, or a
# SIGPIPE, which it is kept from here): every rfb.py call is a connection of
# its own, and the log is read through the clipboard.  The closing client's
# input was taken in by then (rfb.py reads the screen back after it), so a
# wayvnc found dead is started again before the next call.
fb_wayvnc_start() {
  FB_VNC_PORT=$(fb_free_port)
  fb_wayvnc_run
  fb_keep_log "$FB_TMP/wayvnc.log"
  fb_keep_log "$FB_TMP/rfb.log"
}
fb_wayvnc_run() {
  (trap '' PIPE && exec wayvnc 127.0.0.1 "$FB_VNC_PORT") >>"$FB_TMP/wayvnc.log" 2>&1 </dev/null &
  FB_WAYVNC_PID=$!
  fb_own "$FB_WAYVNC_PID"
}

# rfb.py against wayvnc; the last call's messages are kept for a failure.
fb_rfb() {
  if fb_ended "$FB_WAYVNC_PID"; then
    fb_log "wayvnc ended as a connection closed; starting it again"
    fb_wayvnc_run
  fi
  fb_rfb_check "$FB_VNC_PORT" "$@" 2>"$FB_TMP/rfb.log"
}

# Under the sanitizers, LeakSanitizer would fail the run at its end on
# what Qt's Wayland client keeps and never frees (activation tokens, the
# clipboard's data sources, the compositor's globals, EGL's state), with
# stacks too short on the system libraries to suppress only those.  The
# program's own code is checked for leaks by the runs on X and offscreen.
fb_sway_app_start() {
  local program=$1
  shift
  if [ -z "${FB_CONTROL:-}" ]; then
    FB_TRACE=$FB_TMP/trace.jsonl
    FB_CONTROL=$FB_TMP/control.sock
    fb_keep_log "$FB_TRACE"
    fb_keep_log "$FB_TMP/app.log"
  fi
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 QT_QPA_PLATFORM=wayland \
    "$program" "$@" --trace="$FB_TRACE" --control="$FB_CONTROL" >>"$FB_TMP/app.log" 2>&1 </dev/null &
  FB_PID=$!
}

# The compositor places the window: its client area is where the light
# green 800x600 box is on the screen.
fb_sway_find_client_area() {
  local origin
  origin=$(fb_rfb --colour 99FF99 --find 800x600) ||
    fb_fail "no 800x600 light green client area on the screen within 15 s$(fb_running || echo '; the program ended')"
  read -r x0 y0 <<<"$origin"
  fb_log "the client area stands at ($x0,$y0)"
}

fb_rfb_click() { fb_rfb --click "$((x0 + $1)),$((y0 + $2)),${3:-1}" || fb_fail "cannot click at ($1,$2)"; }
fb_rfb_key() {
  local args=() k
  for k in "$@"; do args+=(--key "$k"); done
  fb_rfb "${args[@]}" || fb_fail "cannot press $*"
}
