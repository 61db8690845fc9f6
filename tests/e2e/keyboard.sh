#!/usr/bin/env bash
# The bench from the keyboard alone, with real keys: text typed into the log
# view before its caret is placed lands after the newest entry and stays;
# Tab goes round every control that takes the focus by keyboard in the
# order they are made (log view, push button, first and second edit field,
# combo box) and Shift+Tab goes round the other way, each move logged as
# Kill Input then Set Input and no Tab typed into the log (the two rounds
# read through the trace and sync); the combo box's list opened by Alt+Down
# takes the focus and gives it back; Return, keypad Enter and Space on the
# push button press it; Escape ends the run.
# shellcheck disable=SC2154  # FB_AT_* and FB_LABEL_* come from tests/lib/controls.def
set -euo pipefail
app=${1:?usage: keyboard.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start
fb_trace_app_start "$app"

# The controls' labels (tests/lib/controls.def).
logview=$FB_LABEL_log push=$FB_LABEL_push sle1=$FB_LABEL_sle1 sle2=$FB_LABEL_sle2
combo=$FB_LABEL_combo

# The log so far (fb_moves adds the entries of the focus going from each
# control to the next).
fb_log_start
expected=$FB_TMP/expected
# Reading the log selects all of it (ctrl+a), which places the caret.
expect() {
  fb_write_lines "$expected" "${FB_LOG_LINES[@]}"
  fb_wait_log "$expected" 10000
}
# The trace has each entry's line as it was written, before the text typed
# after it.
expect_traced() {
  local entries=("${FB_LOG_LINES[@]}")
  entries[1]=${entries[1]% typed}
  fb_trace_expect "${entries[@]}"
}

fb_log "text typed into the log view"
# Once both start entries are on screen (ink on the log view's second
# line), the caret, never placed, stands after the second.
second_line=(304 41 280 13)
inked() {
  fb_screenshot "$FB_TMP/screen.png"
  [ "$(convert "$FB_TMP/screen.png" -crop "${second_line[2]}x${second_line[3]}+$((FB_X0 + second_line[0]))+$((FB_Y0 + second_line[1]))" \
    -format '%[fx:minima.g < 0.5]' info:)" = 1 ]
}
fb_wait_until 5000 inked || fb_fail "the log view does not show its second line"
xdotool type --delay 20 ' typed'
fb_key Tab shift+Tab
FB_LOG_LINES[-1]+=' typed'
fb_moves "$logview" "$push" "$logview"
expect

fb_log "Tab round from the log view"
fb_key Tab Tab Tab Tab Tab
fb_moves "$logview" "$push" "$sle1" "$sle2" "$combo" "$logview"
expect_traced

fb_log "Shift+Tab round"
fb_key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
fb_moves "$logview" "$combo" "$sle2" "$sle1" "$push" "$logview"
expect_traced

fb_log "the combo box's list, opened by Alt+Down"
# It takes the input focus while it is open and gives it back once Escape
# has closed it.
fb_key shift+Tab alt+Down
fb_escape_closes_popup "the combo box's list"
fb_key Tab
fb_moves "$logview" "$combo" "$combo" "$logview"
expect

# The button's handler runs when the bench takes the press from its queue:
# each key waits until the first edit field shows the focus it got, as a
# person's would.  A point of its background, left of its centred text:
sle1_bg=(53 230)
sle1_is() {  # sle1_is RRGGBB WHAT
  fb_wait_colour "${sle1_bg[@]}" "$1" "the first edit field $2"
}

fb_key Tab
for k in Return KP_Enter space; do
  fb_log "$k on the push button"
  fb_key "$k"
  sle1_is 00FF00 "after $k on the push button"
  fb_key shift+Tab
  sle1_is FFFF99 "after Shift+Tab back to the push button"
done
fb_key shift+Tab
fb_moves "$logview" "$push" "$sle1" "$push" "$sle1" "$push" "$sle1" "$push" "$logview"
expect

fb_escape_ends 5000
fb_log "PASS"
