#!/usr/bin/env bash
# The bench through the accessibility bus, as a screen reader finds it: the
# application "focus-bench", its push button, edit fields and combo box, and
# the event log, whose text holds the entries the program wrote, at start
# and after a click on the drawing area.
# shellcheck disable=SC2154  # FB_AT_* and FB_LABEL_* come from tests/lib/controls.def
set -euo pipefail
app=${1:?usage: accessibility.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

launcher=/usr/libexec/at-spi-bus-launcher
fb_require dbus-daemon "$FB_PYTHON" "$launcher"
"$FB_PYTHON" -c 'import pyatspi' 2>/dev/null || fb_missing "pyatspi (python3-pyatspi)"
fb_session_start

# A session bus of the test's own; the accessibility bus is started on it
# on demand, and ends with it.
: >"$FB_TMP/bus-address"
dbus-daemon --session --nofork --address="unix:path=$FB_TMP/session-bus" \
  --print-address=3 3>"$FB_TMP/bus-address" >"$FB_TMP/dbus.log" 2>&1 </dev/null &
fb_own $!
fb_keep_log "$FB_TMP/dbus.log"
bus_up() { [ -s "$FB_TMP/bus-address" ]; }
fb_wait_until 10000 bus_up || fb_fail "the session bus did not start within 10 s"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$FB_TMP/bus-address")
export DBUS_SESSION_BUS_ADDRESS
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

a11y() { "$FB_PYTHON" "$FB_TESTS/platform/a11y.py" "$@"; }

fb_app_start "$app"
a11y controls || fb_fail "the controls are not all on the accessibility bus"
a11y log '0001 Dlg       Set  Display' \
         '0002    MultiLineEd Set  Input' ||
  fb_fail "the event log's text is not the start entries"

# A point on the drawing area, left of the log view.
fb_click "${FB_AT_draw[@]}" 1
a11y log '0001 Dlg       Set  Display' \
         '0002    MultiLineEd Set  Input' \
         '' \
         '0003    Draw   LbDown' ||
  fb_fail "the event log's text does not show the click"

fb_escape_ends 2000
fb_log "PASS"
