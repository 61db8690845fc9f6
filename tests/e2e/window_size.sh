#!/usr/bin/env bash
# The window keeps its controls whole: asked to shrink to 400x300 it keeps
# its 800x600 client area, and maximising it still grows it, the drawing
# area filling the whole client area.
set -euo pipefail
app=${1:?usage: window_size.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start
fb_app_start "$app"

size=$(fb_client_size)
[ "$size" = 800x600 ] || fb_fail "the client area is $size at start, not 800x600"

xdotool windowsize "$FB_WIN" 400 300
# openbox takes the window's requests in order: once the move that follows
# is done, the resize has been dealt with.
xdotool windowmove --sync "$FB_WIN" 60 80
size=$(fb_client_size)
[ "$size" = 800x600 ] || fb_fail "asked for 400x300, the client area became $size, not 800x600"

# A double click on the title bar maximises the window.
fb_client_origin || fb_fail "cannot read the window's position"
read -r fx fy fw _ < <(fb_frame_geometry) || fb_fail "cannot read the frame's geometry"
xdotool mousemove --sync "$((fx + fw / 2))" "$(((fy + FB_Y0) / 2))" click --repeat 2 --delay 80 1
grown() {
  local w h
  IFS=x read -r w h < <(fb_client_size) || return 1
  ((w > 800 && h > 600))
}
fb_wait_until 5000 grown || fb_fail "a double click on the title bar left the client area at $(fb_client_size)"
fb_client_origin || fb_fail "cannot read the window's position"
IFS=x read -r w h < <(fb_client_size)
fb_log "maximised: the client area is ${w}x${h}"
# Light green up to the bottom right corner.
fb_wait_colour "$((w - 2))" "$((h - 2))" 99FF99 "the client area's bottom right corner"

fb_escape_ends 5000
fb_log "PASS"
