#!/usr/bin/env bash
# Without any display the bench serves its window over Qt's VNC platform,
# to this machine only: a viewer connecting to the port on the loopback
# address gets the RFB greeting, a screen of the size asked for, and the
# window's light green client area, 800x600 at the window's position
# (0,26), on it; the same port on the machine's own network address is
# refused.  Shift+Tab as viewers send it (the ISO_Left_Tab keysym, with
# Shift held or not) moves the focus back; a clipboard message declaring
# gigabytes of text ends nothing.  With VNC_LISTEN=any the bench warns
# that anyone can connect, and the network address is served.
set -euo pipefail
app=${1:?usage: vnc.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require "$FB_PYTHON" hostname
fb_scratch_start
[ -x "$app" ] || fb_fail "not an executable: $app"

# An address of this machine's own that is not a loopback one.
address=$(hostname -I | awk '{ print $1 }')
[ -n "$address" ] || fb_missing "a network address of this machine besides the loopback ones"

# connects HOST PORT: whether a TCP connection to HOST:PORT is taken.
connects() {
  "$FB_PYTHON" -c 'import socket, sys
try:
    socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=5).close()
except OSError:
    sys.exit(1)' "$1" "$2"
}

port=$(fb_free_port)
QT_QPA_PLATFORM="vnc:size=820x660:port=$port" "$app" >"$FB_TMP/app.log" 2>&1 </dev/null &
FB_PID=$!
fb_log "serving on port $port"

fb_rfb_check "$port" --size 820x660 --colour 99FF99 --box 0,26,800,600 ||
  fb_fail "a VNC viewer on port $port does not see the bench$(fb_running || echo ' (the program ended)')"
grep -q "to this machine only: connect a VNC viewer to localhost:$port\$" "$FB_TMP/app.log" ||
  fb_fail "the bench does not say it serves localhost:$port to this machine only"
connects ::1 "$port" || fb_fail "the bench does not serve ::1 port $port as it does 127.0.0.1"
! connects "$address" "$port" ||
  fb_fail "a connection to $address:$port, this machine's network address, is taken: the bench serves the network"
fb_log "$address:$port is refused, localhost:$port served"

# Client-area points: the two edit fields, and the first one's background,
# on a screen where the client area stands at (0,26).
sle2=(150 356) sle1_bg=(53 256)
for keys in shift+Tab ISO_Left_Tab; do
  fb_rfb_check "$port" --click "${sle2[0]},${sle2[1]}" --key "$keys" ||
    fb_fail "cannot click the second edit field and press $keys"
  fb_rfb_check "$port" --colour 00FF00 --at "${sle1_bg[0]},${sle1_bg[1]}" --deadline 5 ||
    fb_fail "$keys from the second edit field does not give the first one the focus"
  fb_log "$keys from the second edit field gave the first one the focus"
done

# Qt's VNC server reads the declared length as a signed int and allocates
# that much; 0xFFFFFFF0 ends it.  Then a whole small one, for the framing.
fb_rfb_check "$port" --cut-text 4294967280 || fb_fail "cannot send a clipboard message"
fb_rfb_check "$port" --cut-text 10 --click "${sle2[0]},${sle2[1]}" ||
  fb_fail "cannot send a small clipboard message and a click after it"
fb_rfb_check "$port" --colour FFFF99 --at "${sle1_bg[0]},${sle1_bg[1]}" --deadline 5 ||
  fb_fail "after clipboard messages the bench no longer takes clicks$(fb_running || echo ' (the program ended)')"
fb_running || fb_fail "the bench ended after a clipboard message"
fb_log "clipboard messages, one of 4 GB declared, end nothing"
fb_stop "$FB_PID"
FB_PID=''

# Open to every network only when asked, and then with a warning.
port=$(fb_free_port)
VNC_LISTEN=any QT_QPA_PLATFORM="vnc:size=820x660:port=$port" "$app" >"$FB_TMP/app.log" 2>&1 </dev/null &
FB_PID=$!
fb_rfb_check "$port" --host "$address" --size 820x660 --colour 99FF99 --box 0,26,800,600 ||
  fb_fail "with VNC_LISTEN=any a viewer at $address:$port does not see the bench"
grep -q "warning: .*without a password: anyone who can reach port $port" "$FB_TMP/app.log" ||
  fb_fail "with VNC_LISTEN=any the bench does not warn that anyone can connect"
fb_log "VNC_LISTEN=any: $address:$port served, with: $(grep warning "$FB_TMP/app.log")"
fb_running || fb_fail "the bench ended while serving"
fb_log "PASS"
