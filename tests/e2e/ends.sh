#!/usr/bin/env bash
# Ways a run ends, with real input, when something else is going on: Escape
# while a mouse button is held, Escape with the combo box's list open (which
# closes the list only), the frame's close button pressed twice, and Escape
# amid a burst of clicks.  Each run must end with status 0, at once when
# nothing is queued before the end.
# (Escape with the log view's context menu open is in log_and_end.sh.)
# shellcheck disable=SC2154  # FB_AT_* and FB_LABEL_* come from tests/lib/controls.def
set -euo pipefail
app=${1:?usage: ends.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start
# The burst of the last run reaches the bench as fast as it is sent.
fb_wm_pass_clicks

fb_log "run 1: Escape while the left button is held on the drawing area"
fb_app_start "$app"
fb_expect "${FB_START_LOG[@]}"
xdotool mousemove --sync "$((FB_X0 + FB_AT_draw[0]))" "$((FB_Y0 + FB_AT_draw[1]))" mousedown 1
# The press is in the log before Escape; the log view keeps the focus.
fb_expect_more '' '0003    Draw   LbDown'
fb_escape_ends 5000 "Escape with the button held"
xdotool mouseup 1

fb_log "run 2: Escape with the combo box's list open"
fb_app_start "$app"
fb_expect "${FB_START_LOG[@]}"
fb_click "${FB_AT_combo_arrow[@]}" 1
fb_escape_closes_popup "the combo box's list"
# Into the log view to read it: the list took the focus and gave it back.
fb_click "${FB_AT_log[@]}" 1
fb_expect_more \
  '0003    MultiLineEd Kill Input' \
  '0004        Combo   Set  Input' \
  '' \
  '0005        Combo   LbDown' \
  '0006        Combo   Kill Input' \
  '0007        Combo   Set  Input' \
  '0008        Combo   Kill Input' \
  '0009    MultiLineEd Set  Input' \
  '' \
  '0010    MultiLineEd LbDown'
fb_escape_ends 5000 "the second Escape"

fb_log "run 3: the frame's close button pressed twice"
fb_app_start "$app"
fb_expect "${FB_START_LOG[@]}"
read -r fx fy fw _ < <(fb_frame_geometry) || fb_fail "cannot read the frame's geometry"
top=$((FB_Y0 - fy))
# Behind a burst of clicks that keeps the bench busy, so that the second
# request arrives before the first one is taken: both wait in the queue.
# The close button is the last one on the title bar, its centre about 11
# pixels in from the frame's right edge.
fb_burst 200 sync "${FB_AT_sle1[@]}" "${FB_AT_sle2[@]}"
xdotool "${FB_BURST[@]}" mousemove --sync "$((fx + fw - 11))" "$((fy + top / 2))" click --repeat 2 --delay 0 1
# Once the clicks before them are through.
fb_ends_within 10000 "two presses of the close button"

fb_log "run 4: Escape in the middle of a burst of clicks"
fb_app_start "$app"
fb_expect "${FB_START_LOG[@]}"
# Sent as fast as xdotool goes, most runs have the bench take the Escape
# with hundreds of the clicks after it still queued (how many varies): Main
# destroys the window with their events waiting.
fb_burst 600 nosync "${FB_AT_sle1[@]}" "${FB_AT_sle2[@]}" 300
xdotool "${FB_BURST[@]}"
fb_ends_within 10000 "Escape amid 600 clicks"

fb_log "run 5: Escape typed right after the log view's context menu is asked for, both held"
fb_trace_app_start "$app"
# Behind a burst the bench is still busy with, the right press and the
# Escape both wait.  The press opens the menu, which runs an event loop of
# its own; the Escape handed out there is the menu's, though the log view
# keeps the focus: it closes the menu only, and the run goes on.
clicks=100
fb_burst "$clicks" sync "${FB_AT_sle1[@]}" "${FB_AT_sle2[@]}"
xdotool "${FB_BURST[@]}" mousemove --sync "$((FB_X0 + FB_AT_log_mid[0]))" \
  "$((FB_Y0 + FB_AT_log_mid[1]))" click 3 key Escape
# The start's entries, three of each click, and five of the right press:
# the focus into the log view, the press, the menu's two focus changes.
entries=$((${#FB_START_LOG[@]} + 3 * clicks + 5))
fb_wait_until 10000 fb_synced "$entries" ||
  fb_fail "sync did not answer $entries entries within $(fb_bound 10000): $(fb_control sync 2>&1)"
fb_popup_closed || fb_fail "the Escape held behind the right press left the menu open"
fb_trace_py lines "$FB_TRACE" | tail -n 3 >"$FB_TMP/menu"
printf '%04d    MultiLineEd %s\n' "$((entries - 2))" RbDown "$((entries - 1))" 'Kill Input' \
  "$entries" 'Set  Input' | cmp -s - "$FB_TMP/menu" ||
  fb_fail "the right press's entries are not the last: $(tr '\n' '|' <"$FB_TMP/menu")"
fb_running || fb_fail "the Escape held behind the right press ended the run"
fb_escape_ends 5000 "the Escape after the menu closed"

fb_log "PASS"
