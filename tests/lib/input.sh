# shellcheck shell=bash disable=SC2034  # FB_ variables are read by the scripts that source display.sh
# Real X input into the bench's window: clicks at points of its client
# area, keys, and bursts of clicks as fast as xdotool sends them.  Part of
# tests/lib/display.sh.

FB_BURST=()

# fb_click X Y BUTTON: real pointer input at a client-area point.
fb_click() {
  xdotool mousemove --sync "$((FB_X0 + $1))" "$((FB_Y0 + $2))" click "$3"
}

fb_key() { xdotool key "$@"; }

# fb_burst N sync|nosync X1 Y1 X2 Y2 [K]: puts into FB_BURST the xdotool
# arguments for N left clicks as fast as xdotool sends them, the first at
# client point (X1,Y1), then turn about at (X2,Y2); with sync each move
# waits until the pointer is there.  With K, Escape is pressed after the
# Kth click.
fb_burst() {
  local n=$1 mode=$2 escape_after=${7:-0} i x y
  local sync=()
  [ "$mode" = sync ] && sync=(--sync)
  FB_BURST=()
  for ((i = 0; i < n; i++)); do
    if ((i % 2 == 0)); then x=$3 y=$4; else x=$5 y=$6; fi
    FB_BURST+=(mousemove "${sync[@]}" "$((FB_X0 + x))" "$((FB_Y0 + y))" click --delay 0 1)
    ((i + 1 == escape_after)) && FB_BURST+=(key Escape)
  done
  return 0
}
