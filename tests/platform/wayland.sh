#!/usr/bin/env bash
# The bench on Wayland: under a headless weston (drawing with pixman, so
# that a screenshot shows what a person would see) it starts on Qt's
# wayland platform, its window shows the light green 800x600 client area,
# and it stays up.
set -euo pipefail
app=${1:?usage: wayland.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require weston weston-screenshooter convert
dpkg-query -W -f='${Status}' qt6-wayland 2>/dev/null | grep -q 'install ok installed' ||
  fb_missing "qt6-wayland (Qt's wayland platform)"
fb_scratch_start
[ -x "$app" ] || fb_fail "not an executable: $app"

socket=focus-bench-test
weston --backend=headless-backend.so --use-pixman --debug --no-config \
  --width=1024 --height=768 --idle-time=0 --socket="$socket" \
  >"$FB_TMP/weston.log" 2>&1 </dev/null &
fb_own $!
fb_keep_log "$FB_TMP/weston.log"
compositor_up() { [ -S "$XDG_RUNTIME_DIR/$socket" ]; }
fb_wait_until 10000 compositor_up || fb_fail "weston did not start within 10 s"
export WAYLAND_DISPLAY=$socket

QT_QPA_PLATFORM=wayland "$app" >"$FB_TMP/app.log" 2>&1 </dev/null &
FB_PID=$!

# weston-screenshooter writes a PNG named after the time into the current
# directory; each try gets an empty one.
shot=''
screenshot() {
  rm -rf "$FB_TMP/shot" && mkdir "$FB_TMP/shot"
  (cd "$FB_TMP/shot" && timeout 5 weston-screenshooter) >/dev/null 2>&1 || return 1
  shot=$(find "$FB_TMP/shot" -name '*.png' -print -quit)
  [ -n "$shot" ]
}
# The bounding box of the light green pixels: WIDTHxHEIGHT+X+Y.
green_box() {
  convert "$shot" -fill black +opaque '#99FF99' -trim -format '%wx%h%O' info: 2>/dev/null
}
window_shown() {
  fb_running || return 1
  screenshot || return 1
  box=$(green_box) || return 1
  [[ $box == 800x600+* ]]
}
box=''
fb_wait_until 15000 window_shown ||
  fb_fail "no 800x600 light green client area on the screen within 15 s (saw ${box:-nothing})$(fb_running || echo '; the program ended')"
fb_log "window's client area at ${box#800x600}"

# Still up and still showing, a second screenshot later.
window_shown || fb_fail "the window did not stay up"
fb_log "PASS"
