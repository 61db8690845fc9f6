#!/usr/bin/env bash
# Input typed ahead, with real keys and clicks at 0 ms between them: each
# burst is sent by one xdotool run, round after round, and the log must
# come out exactly as if every key had waited for the one before it.  Text
# typed into the log view lands after the entries of the focus changes
# typed before it; a key typed after Return, Space or a click on the push
# button moves the focus on from the first edit field, where the button
# sent it; a click into an edit field followed at once by typed text puts
# the text into that field, after what the field's own focus handler
# wrote there.  Forty rounds of each, so that a fault that shows once in
# ten rounds shows here.
# shellcheck disable=SC2154  # FB_AT_* and FB_LABEL_* come from tests/lib/controls.def
set -euo pipefail
app=${1:?usage: bursts.sh PATH-TO-focus-bench [ROUNDS]}
rounds=${2:-40}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start
# Clicks chained after keys land in the order sent (see fb_wm_pass_clicks).
fb_wm_pass_clicks

# The controls' labels (tests/lib/controls.def).
logview=$FB_LABEL_log push=$FB_LABEL_push sle1=$FB_LABEL_sle1 sle2=$FB_LABEL_sle2

# clicked FROM TO: a click on TO, which takes the focus from FROM.
clicked() {
  fb_moves "$1" "$2"
  FB_LOG_LINES+=('')
  fb_entry "$2" LbDown
}
# click X Y: xdotool commands for a left click at a client point.
click() { burst+=(mousemove "$((FB_X0 + $1))" "$((FB_Y0 + $2))" click 1); }
keys() { burst+=(key --delay 0 "$@"); }
# text TEXT: letters and digits, as keys (xdotool's type takes every
# argument after it as text, and so cannot be chained).
text() {
  local i chars=()
  for ((i = 0; i < ${#1}; i++)); do chars+=("${1:i:1}"); done
  keys "${chars[@]}"
}

# The rows: round_NAME R adds round R's xdotool commands to `burst`, its
# entries to the log expected (FB_LOG_LINES), and sets `copied` to what it
# leaves on the clipboard (nothing when empty).  Every round starts and
# ends with the focus in the log view.

# Text typed into the log view around a Tab and a Shift+Tab; the caret,
# never placed, follows the end of the log.
round_text_and_tab() {
  keys a Tab shift+Tab b
  FB_LOG_LINES[-1]+=a
  fb_moves "$logview" "$push" "$logview"
  FB_LOG_LINES[-1]+=b
  copied=''
}
# Return on the push button moves the focus to the first edit field: the
# Tab typed after it goes on from there.  Back by Shift+Tab.
round_return_then_tab() {
  keys Tab Return Tab shift+Tab shift+Tab shift+Tab
  fb_moves "$logview" "$push" "$sle1" "$sle2" "$sle1" "$push" "$logview"
  copied=''
}
round_space_then_tab() {
  keys Tab space Tab shift+Tab shift+Tab shift+Tab
  fb_moves "$logview" "$push" "$sle1" "$sle2" "$sle1" "$push" "$logview"
  copied=''
}
# A click on the push button does the same.
round_click_push_then_tab() {
  click "${FB_AT_push[@]}"
  keys Tab
  click "${FB_AT_log[@]}"
  clicked "$logview" "$push"
  fb_moves "$push" "$sle1" "$sle2"
  clicked "$sle2" "$logview"
  copied=''
}
# The first edit field's handler writes its text when it gets the focus:
# what is typed after the click comes after that text.
round_click_sle1_then_text() {
  click "${FB_AT_sle1[@]}"
  text "w$1"
  keys ctrl+a ctrl+c
  click "${FB_AT_log[@]}"
  clicked "$logview" "$sle1"
  clicked "$sle1" "$logview"
  copied="Sle1:setInputFocus()w$1"
}
# The second edit field has no handlers: its whole text replaced by what is
# typed after the click.
round_click_sle2_then_text() {
  click "${FB_AT_sle2[@]}"
  keys ctrl+a
  text "w$1"
  keys ctrl+a ctrl+c
  click "${FB_AT_log[@]}"
  clicked "$logview" "$sle2"
  clicked "$sle2" "$logview"
  copied="w$1"
}

copied_is() { fb_clipboard_to "$FB_TMP/copied" && [ "$(cat "$FB_TMP/copied")" = "$1" ]; }

# run ROW ROUNDS-PER-BENCH ROUNDS-PER-READ: the row's rounds, each burst
# sent whole; the clipboard checked after every round that copies, the log
# after every ROUNDS-PER-READ rounds; a fresh bench every
# ROUNDS-PER-BENCH rounds.
run() {
  local row=$1 per_bench=$2 per_read=$3 r
  fb_log "$row: $rounds rounds"
  for ((r = 1; r <= rounds; r++)); do
    if (((r - 1) % per_bench == 0)); then
      if [ -n "$FB_PID" ]; then
        fb_escape_ends 2000
      fi
      fb_app_start "$app"
      fb_log_start
    fi
    burst=()
    "round_$row" "$r"
    xdotool "${burst[@]}"
    if [ -n "$copied" ]; then
      fb_wait_until 5000 copied_is "$copied" ||
        fb_fail "$row, round $r: the field copied '$(cat "$FB_TMP/copied" 2>/dev/null)', not '$copied'"
    fi
    if ((r % per_read == 0 || r == rounds)); then
      fb_write_lines "$FB_TMP/expected" "${FB_LOG_LINES[@]}"
      fb_wait_log "$FB_TMP/expected" 5000
    fi
  done
  fb_escape_ends 2000
}

# Reading the log selects all of it, which places the caret: text typed
# into the log runs in a bench of its own, read once at the end.
run text_and_tab 10 10
run return_then_tab "$rounds" 10
run space_then_tab "$rounds" 10
run click_push_then_tab "$rounds" 10
run click_sle1_then_text "$rounds" 10
run click_sle2_then_text "$rounds" 10
fb_log "PASS"
