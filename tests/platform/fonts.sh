#!/usr/bin/env bash
# The dialog asks for "Segoe UI", which a Debian machine lacks: the bench
# must fall back to a sans face quietly, so its output from start until its
# window is up, and on to Escape, says nothing about fonts.
set -euo pipefail
app=${1:?usage: fonts.sh PATH-TO-focus-bench}
# shellcheck source=tests/platform/common.sh
. "$(dirname "$0")/common.sh"

pl_require fc-list
if [ -n "$(fc-list 'Segoe UI' family)" ]; then
  fb_log "SKIP: Segoe UI is installed here, so there is no fallback to see"
  exit 77
fi
pl_session_start
# Qt's font warnings on, whatever this machine's logging rules say.
export QT_LOGGING_RULES='qt.qpa.fonts.warning=true;qt.text.font.*.warning=true'

fb_app_start "$app"
fb_key Escape
fb_wait_exit 2000 || fb_fail "still running 2 s after Escape"
[ "$FB_STATUS" -eq 0 ] || fb_fail "exit status $FB_STATUS after Escape, not 0"

if grep -i -E 'segoe|font' "$FB_TMP/app.log" >"$FB_TMP/font-lines"; then
  sed 's/^/    /' "$FB_TMP/font-lines" >&2
  fb_fail "the bench's output speaks of fonts (above)"
fi
fb_log "PASS"
