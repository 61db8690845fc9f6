#!/usr/bin/env bash
# The dialog asks for "Segoe UI", which a Debian machine lacks: the bench
# must fall back to a sans face quietly, so its output from start until its
# window is up, and on to Escape, says nothing about fonts.
set -euo pipefail
app=${1:?usage: fonts.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require fc-list
if [ -n "$(fc-list 'Segoe UI' family)" ]; then
  fb_log "SKIP: Segoe UI is installed here, so there is no fallback to see"
  exit 77
fi
fb_session_start
# Qt's font warnings on, whatever this machine's logging rules say.
export QT_LOGGING_RULES='qt.qpa.fonts.warning=true;qt.text.font.*.warning=true'

fb_app_start "$app"
fb_escape_ends 2000

if grep -i -E 'segoe|font' "$FB_TMP/app.log" >"$FB_TMP/font-lines"; then
  sed 's/^/    /' "$FB_TMP/font-lines" >&2
  fb_fail "the bench's output speaks of fonts (above)"
fi
fb_log "PASS"
