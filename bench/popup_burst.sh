#!/usr/bin/env bash
# Popups opened and closed at 0 ms, the bench beside bare Qt: the same
# xdotool run, on an X server of its own (Xvfb with openbox), sent to a
# fresh focus-bench and a fresh bare_window, round after round.  A round is
# the combo box's list (by Shift+Tab and Alt+Down, or with "menus" none),
# then the context menus of the first edit field, the log view and the
# second edit field, each closed by Escape and followed by a letter.  It
# keeps the key typed last when the second edit field ends with it; else
# the letter is lost, or an Escape came while no popup was open and ended
# the program, or a popup is still open.  Not a test: it counts.
#   bench/popup_burst.sh BUILD-DIR [ROUNDS] [list|menus|last]
set -euo pipefail
build=${1:?usage: popup_burst.sh BUILD-DIR [ROUNDS] [list|menus|last]}
rounds=${2:-10}
steps=${3:-list}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../tests/lib/display.sh"

fb_session_start
# Clicks chained after keys land in the order sent.
fb_wm_pass_clicks
sle1=(150 230) log=(450 500) sle2=(150 330)

# round PROGRAM: one round; says how it came out.
round() {
  fb_app_start "$1"
  local burst=()
  menu() { burst+=(mousemove "$((FB_X0 + $1))" "$((FB_Y0 + $2))" click 3 key --delay 0 Escape "$3"); }
  [ "$steps" != list ] || burst+=(key --delay 0 shift+Tab alt+Down Escape a)
  if [ "$steps" != last ]; then
    menu "${sle1[@]}" b
    menu "${log[@]}" c
  fi
  menu "${sle2[@]}" d
  xdotool "${burst[@]}"
  if ! fb_wait_until 1000 fb_popup_closed; then
    echo "popup open"
  elif fb_wait_until 500 fb_ended "$FB_PID"; then
    echo "ended by an Escape"
  else
    printf 'marker' >"$FB_TMP/sentinel"
    fb_clipboard_hold "$FB_TMP/sentinel"
    fb_wait_until 2000 fb_clipboard_is_sentinel || true
    fb_key ctrl+a ctrl+c
    fb_wait_until 2000 fb_clipboard_replaced || true
    fb_clipboard_to "$FB_TMP/clip" || true
    if [[ $(cat "$FB_TMP/clip") == *d ]]; then
      echo "kept"
    else
      echo "letter lost"
    fi
    fb_stop "$FB_CLIP_PID"
    FB_CLIP_PID=''
  fi
  fb_stop "$FB_PID"
  FB_PID=''
}

for program in focus-bench bench/bare_window; do
  [ -x "$build/$program" ] || fb_fail "not built: $build/$program"
  : >"$FB_TMP/outcomes"
  for ((r = 1; r <= rounds; r++)); do
    round "$build/$program" >>"$FB_TMP/outcomes"
  done
  printf '%s (%s, %s rounds):' "${program#bench/}" "$steps" "$rounds"
  sort "$FB_TMP/outcomes" | uniq -c | awk '{ n = $1; $1 = ""; printf " %s%s", n, $0 }'
  echo
done
