#!/usr/bin/env bash
# A flood of real focus changes: clicks alternating between the two edit
# fields, sent by one xdotool run as fast as the X server takes them.  Every
# change must be in the log once, in order, numbered without a gap, and the
# bench must still end at once on Escape.
# shellcheck disable=SC2154  # FB_AT_* and FB_LABEL_* come from tests/lib/controls.def
set -euo pipefail
app=${1:?usage: flood.sh PATH-TO-focus-bench [CLICKS]}
clicks=${2:-5000}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start

# Clicks as fast as xdotool sends them, in the order sent.
fb_wm_pass_clicks
fb_app_start "$app"

fb_expect "${FB_START_LOG[@]}"

fb_burst "$clicks" sync "${FB_AT_sle1[@]}" "${FB_AT_sle2[@]}"
# Last into the log view, which must hold the focus for the copy.
sent=$(fb_now_us)
xdotool "${FB_BURST[@]}" mousemove --sync "$((FB_X0 + FB_AT_log[0]))" "$((FB_Y0 + FB_AT_log[1]))" click --delay 0 1
fb_log "sent $clicks clicks and one into the log view in $((($(fb_now_us) - sent) / 1000)) ms"

# What the log must say: each click takes the focus from the last holder
# and presses the control clicked.
fb_log_start
holder=$FB_LABEL_log
click() {  # click LABEL
  fb_moves "$holder" "$1"
  FB_LOG_LINES+=('')
  fb_entry "$1" LbDown
  holder=$1
}
for ((i = 0; i < clicks; i++)); do
  if ((i % 2 == 0)); then click "$FB_LABEL_sle1"; else click "$FB_LABEL_sle2"; fi
done
click "$FB_LABEL_log"
fb_write_lines "$FB_TMP/expected" "${FB_LOG_LINES[@]}"
fb_wait_log "$FB_TMP/expected" 90000
fb_log "events sent: $((clicks + 1)) clicks, $((clicks + 1)) focus changes; entries logged: $(grep -c '^[0-9]' "$FB_TMP/log")"

fb_escape_ends 5000 "the Escape that followed the flood"
fb_log "PASS"
