#!/usr/bin/env bash
# A flood of real focus changes: clicks alternating between the two edit
# fields, sent by one xdotool run as fast as the X server takes them.  Every
# change must be in the log once, in order, numbered without a gap, and the
# bench must still end at once on Escape.
set -euo pipefail
app=${1:?usage: flood.sh PATH-TO-focus-bench [CLICKS]}
clicks=${2:-5000}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start

# Clicks as fast as xdotool sends them, in the order sent.
fb_wm_pass_clicks
fb_app_start "$app"

sle1=(150 230) sle2=(150 330) log=(450 500)

fb_expect "${FB_START_LOG[@]}"

fb_burst "$clicks" sync "${sle1[@]}" "${sle2[@]}"
# Last into the log view, which must hold the focus for the copy.
sent=$(fb_now_us)
xdotool "${FB_BURST[@]}" mousemove --sync "$((FB_X0 + log[0]))" "$((FB_Y0 + log[1]))" click --delay 0 1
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
  }' >"$FB_TMP/expected"
fb_wait_log "$FB_TMP/expected" 90000
fb_log "events sent: $((clicks + 1)) clicks, $((clicks + 1)) focus changes; entries logged: $(grep -c '^[0-9]' "$FB_TMP/log")"

fb_escape_ends 5000 "the Escape that followed the flood"
fb_log "PASS"
