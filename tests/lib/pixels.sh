# shellcheck shell=bash disable=SC2034  # FB_ variables are read by the scripts that source display.sh
# The screen read back from a screenshot: the colour at a point, waited
# for until it shows.  Part of tests/lib/display.sh.

fb_screenshot() { import -window root "$1"; }

# fb_pixel FILE X Y: the colour at a point of the picture as RRGGBB.
fb_pixel() {
  local hex
  hex=$(convert "$1" -depth 8 -format "%[hex:p{$2,$3}]" info:) || return 1
  printf '%s' "${hex:0:6}"
}

fb_client_pixel() {
  fb_screenshot "$FB_TMP/screen.png"
  fb_pixel "$FB_TMP/screen.png" "$((FB_X0 + $1))" "$((FB_Y0 + $2))"
}

fb_client_shows() { [ "$(fb_client_pixel "$1" "$2")" = "$3" ]; }

# fb_wait_colour X Y RRGGBB WHAT: waits (3 s) until the client-area point
# shows the colour on screen; else fails, naming WHAT and the colour shown.
fb_wait_colour() {
  fb_wait_until 3000 fb_client_shows "$1" "$2" "$3" && return 0
  fb_fail "$4 is #$(fb_client_pixel "$1" "$2") on screen, not #$3"
}
