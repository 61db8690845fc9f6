#!/usr/bin/env bash
# A middle click into the log view pastes the X PRIMARY selection.  On a
# fresh display nobody owns it: the click pastes nothing, leaves the caret
# where it was (at the end, so what is typed next lands there), and the
# bench goes on with its log as it was.  Once a program holds text there,
# the click pastes it where it lands.
set -euo pipefail
app=${1:?usage: middle_click.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start
# A point on the log's first line, where a click that moved the caret
# would put it away from the end; and one inside the log view below its
# last line, where a click puts the caret at the end of the log.
first_line=(330 30) below=(480 500)

fb_app_start "$app"
# Reading the log back selects it all, which makes the bench the owner, so
# the first click comes before any reading.
if timeout 2 xclip -o -selection primary >/dev/null 2>&1; then
  fb_fail "something owns the PRIMARY selection on a fresh display"
fi
fb_click "${first_line[@]}" 2
fb_running || fb_fail "the bench ended after a middle click with nothing to paste"
fb_key x
fb_expect "${FB_START_LOG[0]}" "${FB_START_LOG[1]}x"

fb_log "PRIMARY held by xclip"
pasted='colado do PRIMARY: ação 日本'
printf '%s' "$pasted" | xclip -selection primary -i -quiet >/dev/null 2>&1 &
FB_CLIP_PID=$!
holds_pasted() { [ "$(timeout 2 xclip -o -selection primary 2>/dev/null)" = "$pasted" ]; }
fb_wait_until 2000 holds_pasted || fb_fail "xclip does not hold the PRIMARY selection"
fb_click "${below[@]}" 2
fb_stop "$FB_CLIP_PID"
FB_CLIP_PID=''
fb_expect '0001 Dlg       Set  Display' "0002    MultiLineEd Set  Inputx$pasted"

fb_escape_ends 5000
fb_log "PASS"
