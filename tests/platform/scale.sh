#!/usr/bin/env bash
# The bench at QT_SCALE_FACTOR=2 on a large screen: the whole window scales,
# so the client area is 1600x1200 device pixels with nothing cut at its
# edges, and the end-to-end checks hold at doubled client coordinates
# (tests/lib/display.sh takes client coordinates in device pixels): the
# start entries, the colours, a click on the drawing area, the log view's
# context menu, Escape.
set -euo pipefail
app=${1:?usage: scale.sh PATH-TO-focus-bench}
FB_SCREEN=2048x1400x24
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start
export QT_SCALE_FACTOR=2

k=2  # device pixels to one of the unscaled client area

fb_log "$app at scale 2 on $DISPLAY"
fb_app_start "$app"
fb_expect "${FB_START_LOG[@]}"

size=$(fb_client_size)
[ "$size" = 1600x1200 ] || fb_fail "client area is $size, not 1600x1200"

fb_screenshot "$FB_TMP/screen.png"
at() { # at X Y RRGGBB WHAT: a client-area point of the screenshot, in device pixels
  local colour
  colour=$(fb_pixel "$FB_TMP/screen.png" "$((FB_X0 + $1))" "$((FB_Y0 + $2))")
  [ "$colour" = "$3" ] || fb_fail "$4 at ($1,$2) is #$colour, not #$3"
}
# On screen the light green drawing area fills exactly the client area.
box=$(convert "$FB_TMP/screen.png" -fill black +opaque '#99FF99' -trim -format '%wx%h%O' info:)
[ "$box" = "1600x1200+$FB_X0+$FB_Y0" ] ||
  fb_fail "the light green area on screen is $box, not the client area 1600x1200+$FB_X0+$FB_Y0"
at $((k * 100)) $((k * 300)) 99FF99 "drawing area"
# The log view spans x 600..1200, y 40..1080, its scroll bar at the right.
at $((k * 450)) $((k * 500)) FFFFFF "log view"
at $((k * 560)) $((k * 535)) FFFFFF "log view near its bottom, left of the scroll bar"
at $((k * 605)) $((k * 535)) 99FF99 "drawing area right of the log view"
at $((k * 560)) $((k * 545)) 99FF99 "drawing area below the log view"
# The static, the lowest control, spans y 1040..1080: white right of its
# caption, all the way down.
at $((k * 244)) $((k * 521)) FFFFFF "static near its top"
at $((k * 244)) $((k * 538)) FFFFFF "static near its bottom"
at $((k * 244)) $((k * 542)) 99FF99 "drawing area below the static"

fb_click $((k * 100)) $((k * 300)) 1
fb_expect_more '' '0003    Draw   LbDown'

fb_click $((k * 450)) $((k * 380)) 3
fb_escape_closes_popup "the log view's context menu"
fb_expect_more '' '0004    MultiLineEd RbDown' \
               '0005    MultiLineEd Kill Input' \
               '0006    MultiLineEd Set  Input'

fb_escape_ends 2000
fb_log "PASS"
