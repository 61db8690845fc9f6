#!/usr/bin/env bash
# The log view follows the log as a person sees it on screen: while it
# shows its end, the newest entry stays in view, after Return typed at the
# end of the log and after a paste that ends in a line break; once the user
# has scrolled up, new entries leave the view where it is.  The typed and
# pasted text stays in the log.
# shellcheck disable=SC2154  # FB_AT_* and FB_LABEL_* come from tests/lib/controls.def
set -euo pipefail
app=${1:?usage: follow.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start
fb_app_start "$app"

# The log view's whole box and its text left of the scroll bar in the
# client area (x y width height); the points on the controls are those of
# tests/lib/controls.def.
logview_box=(300 20 300 520) logview_text=(300 20 280 520)

# region FILE X Y W H: that part of the client area on screen now.
region() {
  local file=$1
  fb_screenshot "$FB_TMP/screen.png"
  convert "$FB_TMP/screen.png" -crop "$4x$5+$((FB_X0 + $2))+$((FB_Y0 + $3))" +repage "$file"
}
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
differs() { region "$FB_TMP/now.png" "${@:2}" && ! same "$1" "$FB_TMP/now.png"; }

sle1_is() {  # sle1_is RRGGBB WHAT
  fb_wait_colour "${FB_AT_sle1_bg[@]}" "$1" "the first edit field $2"
}
# press_push: after a click into the second edit field, a click on the push
# button, which hands the focus to the first edit field.  The button's
# handler runs once the bench has taken every event before it from its
# queue: when the first field turns green, the entries of all input before
# it are in the log view.
press_push() {
  sle1_is FFFF99 "after a click into the second edit field"
  click_on "$FB_LABEL_push" "${FB_AT_push[@]}"
  gets_focus "$s1"
  sle1_is 00FF00 "after a press of the push button"
}

# The pointer over the log view's text, as the wheel needs it.  (No --sync:
# xdotool waits for a move that does not come when it is there already.)
over_log() { xdotool mousemove "$((FB_X0 + FB_AT_log_mid[0]))" "$((FB_Y0 + FB_AT_log_mid[1]))"; }

# A key typed into the first edit field, which holds the focus: once the
# field shows it, the bench has dealt with all input sent before it.
settle() {
  region "$FB_TMP/field.png" 50 220 200 20
  fb_key x
  fb_wait_until 3000 differs "$FB_TMP/field.png" 50 220 200 20 ||
    fb_fail "the first edit field does not show a key typed into it"
}

# The log view shows its end when the mouse wheel cannot take it further
# down: the view is the same after a turn of the wheel over it.
shows_end() {
  over_log
  settle
  region "$FB_TMP/before.png" "${logview_box[@]}"
  xdotool click 5
  settle
  region "$FB_TMP/after.png" "${logview_box[@]}"
  same "$FB_TMP/before.png" "$FB_TMP/after.png"
}

# The log these steps write, line by line, as the steps go.
lv=$FB_LABEL_log s1=$FB_LABEL_sle1 s2=$FB_LABEL_sle2
fb_log_start
holder=$lv
gets_focus() {  # gets_focus LABEL
  [ "$holder" = "$1" ] && return 0
  fb_moves "$holder" "$1"
  holder=$1
}
click_on() {  # click_on LABEL X Y: a click on a control that takes the focus
  fb_click "$2" "$3" 1
  gets_focus "$1"
  FB_LOG_LINES+=('')
  fb_entry "$1" LbDown
}

# clicks N: N clicks, into the first and second edit field by turns.
clicks() {
  local i
  for ((i = 0; i < $1; i++)); do
    if ((i % 2 == 0)); then click_on "$s1" "${FB_AT_sle1[@]}"; else click_on "$s2" "${FB_AT_sle2[@]}"; fi
  done
}

fb_log "Return typed at the end of the log"
clicks 24
click_on "$lv" "${FB_AT_log[@]}"
fb_key ctrl+End Return
FB_LOG_LINES+=('')
clicks 10
press_push
shows_end || fb_fail "the newest entry is out of view after Return at the end of the log"

fb_log "a paste that ends in a line break"
printf 'pasted by hand\n' | xclip -selection clipboard -i -quiet >/dev/null 2>&1 &
FB_CLIP_PID=$!
click_on "$lv" "${FB_AT_log[@]}"
fb_key ctrl+End ctrl+v
FB_LOG_LINES[-1]+='pasted by hand'
FB_LOG_LINES+=('')
clicks 10
press_push
shows_end || fb_fail "the newest entry is out of view after a paste ending in a line break"

fb_log "scrolled up, the view stays"
over_log
xdotool click --repeat 3 4
settle
region "$FB_TMP/up.png" "${logview_text[@]}"
clicks 10
press_push
region "$FB_TMP/later.png" "${logview_text[@]}"
same "$FB_TMP/up.png" "$FB_TMP/later.png" || fb_fail "new entries moved the view the user had scrolled up"

fb_log "the typed and the pasted text stay in the log"
fb_stop "$FB_CLIP_PID"
click_on "$lv" "${FB_AT_log[@]}"
expected=$FB_TMP/expected
fb_write_lines "$expected" "${FB_LOG_LINES[@]}"
fb_wait_log "$expected" 10000
fb_log "PASS"
