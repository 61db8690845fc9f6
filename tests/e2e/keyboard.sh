#!/usr/bin/env bash
# The bench from the keyboard alone, with real keys: Tab from the start
# goes round every control that takes the focus by keyboard in the order
# they are made (log view, push button, first and second edit field, combo
# box) and Shift+Tab goes round the other way, each move logged as Kill
# Input then Set Input and no Tab typed into the log; Return, keypad Enter
# and Space on the push button press it; Escape ends the run.
set -euo pipefail
app=${1:?usage: keyboard.sh PATH-TO-focus-bench}
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

fb_session_start
fb_app_start "$app"

expected=$FB_TMP/expected
log=()
expect() {
  log+=("$@")
  fb_write_lines "$expected" "${log[@]}"
  fb_wait_log "$expected" 5000
}
# move N FROM TO...: the entries of the focus going from one control to the
# next, numbered from N.
moves=()
move() {
  local n=$1
  shift
  moves=()
  while (($# > 1)); do
    moves+=("$(printf '%04d %s Kill Input' "$n" "$1")" "$(printf '%04d %s Set  Input' "$((n + 1))" "$2")")
    n=$((n + 2))
    shift
  done
}
logview='   MultiLineEd' push='       Push   ' sle1='       Sle1   ' sle2='       Sle2   '
combo='       Combo  '

expect '0001 Dlg       Set  Display' \
       '0002    MultiLineEd Set  Input'

fb_log "Tab round from the log view"
fb_key Tab Tab Tab Tab Tab
move 3 "$logview" "$push" "$sle1" "$sle2" "$combo" "$logview"
expect "${moves[@]}"

fb_log "Shift+Tab round"
fb_key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
move 13 "$logview" "$combo" "$sle2" "$sle1" "$push" "$logview"
expect "${moves[@]}"

# The button's handler runs when the bench takes the press from its queue:
# each key waits until the first edit field shows the focus it got, as a
# person's would.  A point of its background, left of its centred text:
sle1_bg=(53 230)
shows() { [ "$(fb_client_pixel "$1" "$2")" = "$3" ]; }
sle1_is() {  # sle1_is RRGGBB WHAT
  fb_wait_until 3000 shows "${sle1_bg[@]}" "$1" && return 0
  fb_fail "the first edit field is #$(fb_client_pixel "${sle1_bg[@]}") $2, not #$1"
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
move 23 "$logview" "$push" "$sle1" "$push" "$sle1" "$push" "$sle1" "$push" "$logview"
expect "${moves[@]}"

fb_key Escape
fb_wait_exit 1000 || fb_fail "still running 1 s after Escape"
[ "$FB_STATUS" -eq 0 ] || fb_fail "exit status $FB_STATUS after Escape, not 0"
fb_log "PASS"
