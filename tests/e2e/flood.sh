#!/usr/bin/env bash
# A flood of real focus changes: clicks alternating between the two edit
# fields, sent by one xdotool run as fast as the X server takes them.  Every
# change must be in the log once, in order, numbered without a gap, and the
# bench must still end at once on Escape.
set -euo pipefail
app=${1:?usage: flood.sh PATH-TO-focus-bench [CLICKS]}
clicks=${2:-5000}
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

fb_session_start

# Clicks as fast as xdotool sends them, in the order sent.
fb_wm_pass_clicks
fb_app_start "$app"

sle1=(150 230) sle2=(150 330) log=(450 500)

expected=$FB_TMP/expected
fb_write_lines "$expected" '0001 Dlg       Set  Display' \
                           '0002    MultiLineEd Set  Input'
fb_wait_log "$expected" 5000

args=()
for ((i = 0; i < clicks; i++)); do
  if ((i % 2 == 0)); then at=("${sle1[@]}"); else at=("${sle2[@]}"); fi
  args+=(mousemove --sync "$((FB_X0 + at[0]))" "$((FB_Y0 + at[1]))" click --delay 0 1)
done
# Last into the log view, which must hold the focus for the copy.
args+=(mousemove --sync "$((FB_X0 + log[0]))" "$((FB_Y0 + log[1]))" click --delay 0 1)
sent=$(fb_now_us)
xdotool "${args[@]}"
fb_log "sent $clicks clicks and one into the log view in $((($(fb_now_us) - sent) / 1000)) ms"

# What the log must say: each click takes the focus from the last holder
# and presses the control clicked.
awk -v clicks="$clicks" '
  function entry(label, event) { printf "\n%04d %s %s", ++n, label, event }
  function click(label) {
    entry(holder, "Kill Input"); entry(label, "Set  Input")
    printf "\n"; entry(label, "LbDown"); holder = label
  }
  BEGIN {
    printf "0001 Dlg       Set  Display\n0002    MultiLineEd Set  Input"
    n = 2; holder = "   MultiLineEd"
    for (i = 0; i < clicks; i++) click(i % 2 == 0 ? "       Sle1   " : "       Sle2   ")
    click("   MultiLineEd")
  }' >"$expected"
last=$(tail -n 1 "$expected")

# The log is complete once its last line is the last expected one: nothing
# more can come after the click into the log view.
actual=$FB_TMP/actual
log_complete() {
  fb_read_log "$actual" && [ "$(tail -n 1 "$actual")" = "$last" ]
}
if ! fb_wait_until 90000 log_complete; then
  fb_running || fb_log "the bench is no longer running"
  fb_fail "the log never reached its last entry '$last'; it ends: $(tail -n 3 "$actual" 2>/dev/null | tr '\n' '|')"
fi
if ! cmp -s "$expected" "$actual"; then
  diff -u --label expected --label actual "$expected" "$actual" | head -40 >&2 || true
  fb_fail "the log is not the $((clicks + 1)) focus changes in order"
fi
entries=$(grep -c '^[0-9]' "$actual")
fb_log "events sent: $((clicks + 1)) clicks, $((clicks + 1)) focus changes; entries logged: $entries"

fb_key Escape
fb_wait_exit 1000 || fb_fail "still running 1 s after the Escape that followed the flood"
[ "$FB_STATUS" -eq 0 ] || fb_fail "exit status $FB_STATUS after Escape, not 0"
fb_log "PASS"
