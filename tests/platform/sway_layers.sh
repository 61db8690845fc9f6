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

fb_sway_start
fb_wayvnc_start
start_bench() { fb_sway_app_start "$app" --layers; }
start_bench
fb_sway_find_client_area

fb_trace_expect "${FB_START_LOG[@]}"
[ "$(fb_trace_py get "$FB_TRACE" start layers)" = \
  '{"observed": ["wayland", "qt"], "settle_us": 100000, "unobserved": null}' ] ||
  fb_fail "the start record's layers are $(fb_trace_py get "$FB_TRACE" start layers)"

FB_LAYERS_MS=8000
quiet='divergence=none settled=yes'
# In the bench from the start, after the first enter.
fb_layers_scenario "the bench's window has the keyboard" : \
  "ok wayland=Dlg qt=Dlg focus=MultiLineEd $quiet"

second=''
flower_starts() {
  weston-flower >"$FB_TMP/second.log" 2>&1 </dev/null &
  second=$!
  fb_own "$second"
}
fb_layers_scenario "another client's window takes the focus" flower_starts \
  "ok wayland=foreign qt=none focus=none $quiet" \
  'wayland leave Dlg' 'qt ActiveWindow none'
fb_layers_scenario "and gives it back as it closes" 'fb_stop "$second"' \
  "ok wayland=Dlg qt=Dlg focus=MultiLineEd $quiet" \
  'wayland enter Dlg' 'qt ActiveWindow Dlg'

demo=''
layer_starts() {
  GDK_BACKEND=wayland gtk-layer-demo --keyboard=exclusive >"$FB_TMP/layer.log" 2>&1 </dev/null &
  demo=$!
  fb_own "$demo"
}
fb_keep_log "$FB_TMP/layer.log"
fb_layers_scenario "a layer surface with exclusive keyboard" layer_starts \
  "ok wayland=foreign qt=none focus=none $quiet" \
  'wayland leave Dlg' 'qt ActiveWindow none'
fb_layers_scenario "and the keyboard back when it goes" 'fb_stop "$demo"' \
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
  fb_rfb --click "$((x0 + $1)),$((y0 + $2)),$3" --key Escape || fb_fail "cannot click at ($1,$2)"
  fb_wait_until 5000 popup_entries || fb_fail "no popup took the focus and gave it back"
}
fb_layers_scenario "the combo box's list, opened and closed" 'popup 238 432 1' \
  "ok wayland=Dlg qt=Dlg focus=Combo $quiet" '!wayland .*'
fb_layers_scenario "the log view's context menu, opened and closed" 'popup 450 500 3' \
  "ok wayland=Dlg qt=Dlg focus=MultiLineEd $quiet" '!wayland .*'

[ "$(grep -c 'the layers disagree' "$FB_TMP/app.log" || true)" -eq 0 ] || {
  cat "$FB_TMP/app.log" >&2
  fb_fail "a divergence told on standard error"
}
fb_control quit >/dev/null
fb_wait_exit 5000 || fb_fail "quit did not end the run"
fb_trace_check --ended
fb_log "PASS"
