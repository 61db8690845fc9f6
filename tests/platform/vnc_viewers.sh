#!/usr/bin/env bash
# Viewers that Qt's VNC server alone does not survive, through the bench's
# relay: a pixel format it cannot draw in, or a message type it does not
# know, drops that viewer with one line saying why; a viewer that sets no
# format sees the window in the server's own, however many come; and a
# viewer that asks for the whole screen hundreds of times and reads none
# of it costs the bench a few megabytes, while another viewer still drives
# the window.
set -euo pipefail
app=${1:?usage: vnc_viewers.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require "$FB_PYTHON"
fb_scratch_start
[ -x "$app" ] || fb_fail "not an executable: $app"

# kib FIELD: a memory figure of the bench from /proc, in KiB (VmRSS: now,
# VmHWM: the most it has held).
kib() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$FB_PID/status"; }
alive() { fb_running || echo ' (the program ended)'; }

port=$(fb_free_port)
# The sanitizers hold on to what is freed for a while: not the bench's.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1" \
  QT_QPA_PLATFORM="vnc:size=820x660:port=$port" "$app" >"$FB_TMP/app.log" 2>&1 </dev/null &
FB_PID=$!
fb_keep_log "$FB_TMP/app.log"
fb_rfb_check "$port" --colour 99FF99 --box 0,26,800,600 ||
  fb_fail "a VNC viewer on port $port does not see the bench$(alive)"

# Each refused viewer: what it sends, and the reason the bench gives.
refused=(
  '--format 7|it asked for 7 bits per pixel; '
  '--format 24|it asked for 24 bits per pixel; '
  '--format 32map|it asked for a colour map; '
  '--bytes ff|it sent a message of type 255, which'
)
for row in "${refused[@]}"; do
  read -ra sent <<<"${row%%|*}"
  reason=${row#*|}
  fb_rfb_check "$port" "${sent[@]}" --dropped ||
    fb_fail "a viewer that sends ${sent[*]} is not dropped$(alive)"
  grep -qF ": dropped the VNC viewer at 127.0.0.1 port " "$FB_TMP/app.log" &&
    grep -qF "$reason" "$FB_TMP/app.log" ||
    fb_fail "the bench does not say why it dropped the viewer that sent ${sent[*]} ('$reason')"
  fb_log "${sent[*]}: dropped, saying '$(grep -F "$reason" "$FB_TMP/app.log")'"
done

# The formats it takes besides 32 bits; the click comes back as a screen.
for format in 8 16; do
  fb_rfb_check "$port" --format "$format" --click 150,356 ||
    fb_fail "a viewer asking for $format bits per pixel is not served$(alive)"
done
# Without a format Qt's server would draw in whatever its memory holds.
for viewer in 1 2 3; do
  fb_rfb_check "$port" --format none --colour 99FF99 --box 0,26,800,600 ||
    fb_fail "viewer $viewer without a pixel format does not see the bench in the server's format$(alive)"
done
fb_log "8 and 16 bits and no format at all are served"

# A viewer asks for the whole screen 200 times, clicks the first edit
# field (it turns green) and reads nothing: once the click shows, the bench has taken in
# every request before it.  Qt's server alone would write each update
# (2 MB) at once.
before=$(kib VmRSS)
"$FB_PYTHON" "$FB_TESTS/platform/rfb.py" "$port" --flood 200 --click 53,256 --hold \
  2>"$FB_TMP/flood.log" &
fb_own $!
fb_keep_log "$FB_TMP/flood.log"
fb_rfb_check "$port" --colour 00FF00 --at 53,256 --deadline 20 ||
  fb_fail "the window does not show a click sent behind 200 unread updates$(alive)"
# Its click on the second edit field takes the first one's focus away.
fb_rfb_check "$port" --click 150,356 &&
  fb_rfb_check "$port" --colour FFFF99 --at 53,256 --deadline 5 ||
  fb_fail "another viewer no longer drives the window beside the one that reads nothing$(alive)"
peak=$(kib VmHWM)
grown=$(((peak - before) / 1024))
fb_log "the bench held ${before} KiB before the unread updates, ${peak} KiB at most since"
((grown <= 24)) || fb_fail "200 unread updates grew the bench by $grown MiB"
fb_running || fb_fail "the bench ended"
fb_log "PASS"
