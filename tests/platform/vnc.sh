#!/usr/bin/env bash
# Without any display the bench serves its window over Qt's VNC platform: a
# viewer connecting to the port gets the RFB greeting, a screen of the size
# asked for, and the window's light green client area, 800x600 at the
# window's position (0,26), on it.
set -euo pipefail
app=${1:?usage: vnc.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require "$FB_PYTHON"
fb_scratch_start
[ -x "$app" ] || fb_fail "not an executable: $app"

port=$(fb_free_port)
QT_QPA_PLATFORM="vnc:size=820x660:port=$port" "$app" >"$FB_TMP/app.log" 2>&1 </dev/null &
FB_PID=$!
fb_log "serving on port $port"

fb_rfb_check "$port" --size 820x660 --colour 99FF99 --box 0,26,800,600 ||
  fb_fail "a VNC viewer on port $port does not see the bench$(fb_running || echo ' (the program ended)')"
fb_running || fb_fail "the bench ended while serving"
fb_log "PASS"
