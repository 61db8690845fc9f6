#!/usr/bin/env bash
# The log as a person sees it on a real display: the focus entries
# at start, a right double click and a click on the drawing area, the log
# view's context menu opened and closed with Escape, then the two ways to
# end a run (Escape, and the window manager's close).
# shellcheck disable=SC2154  # FB_AT_* and FB_LABEL_* come from tests/lib/controls.def
set -euo pipefail
app=${1:?usage: log_and_end.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start

# Points on the drawing area left of the log view, and inside the log view
# (tests/lib/controls.def); FB_AT_log is below its last line.
draw=("${FB_AT_draw[@]}") draw2=("${FB_AT_draw_top[@]}")
log=("${FB_AT_log_mid[@]}") blank=("${FB_AT_log[@]}")

fb_log "run 1: $app on $DISPLAY"
fb_app_start "$app"

fb_expect "${FB_START_LOG[@]}"

fb_wait_colour "${draw[@]}" 99FF99 "the drawing area at (${draw[0]},${draw[1]})"
fb_wait_colour "${blank[@]}" FFFFFF "the log view at (${blank[0]},${blank[1]})"

# The second press of a double click is no press of its own; the click
# after it shows that nothing more came of it.
xdotool mousemove --sync "$((FB_X0 + draw2[0]))" "$((FB_Y0 + draw2[1]))" click --repeat 2 --delay 0 3
fb_click "${draw[@]}" 1
fb_expect_more '' '0003    Draw   RbDown' '' '0004    Draw   LbDown'

# The right button opens the log view's context menu, which takes the input
# focus; Escape closes it and must not end the run.
fb_click "${log[@]}" 3
fb_escape_closes_popup "the log view's context menu"
fb_expect_more '' '0005    MultiLineEd RbDown' \
               '0006    MultiLineEd Kill Input' \
               '0007    MultiLineEd Set  Input'

fb_escape_ends 5000

fb_log "run 2: closed by the window manager"
fb_app_start "$app"
# alt+F4 is openbox's close key: it asks the window to close.
fb_key alt+F4
fb_ends_within 5000 "the window manager's close"

fb_log "PASS"
