# shellcheck shell=bash disable=SC2034  # FB_ variables are read by the scripts that source display.sh
# The controls as tests/lib/controls.def names them, for the C++ tests and
# the scripts alike: FB_LABEL_<name>, the label of the control's entries in
# the log, and FB_AT_<name>, a point of the client area on it, as an array
# (x y): fb_click "${FB_AT_sle1[@]}" 1.  Part of tests/lib/display.sh.

fb_read_controls() {
  local line
  local label='^LABEL\(([a-z0-9_]+), [A-Za-z0-9]+, "([^"]*)"\)'
  local point='^POINT\(([a-z0-9_]+), [A-Za-z0-9]+, ([0-9]+), ([0-9]+)\)'
  while IFS= read -r line; do
    if [[ $line =~ $label ]]; then
      printf -v "FB_LABEL_${BASH_REMATCH[1]}" '%s' "${BASH_REMATCH[2]}"
    elif [[ $line =~ $point ]]; then
      read -r -a "FB_AT_${BASH_REMATCH[1]}" <<<"${BASH_REMATCH[2]} ${BASH_REMATCH[3]}"
    elif [[ $line =~ ^(LABEL|POINT) ]]; then
      fb_fail "tests/lib/controls.def: not an entry as the others: $line"
    fi
  done <"$FB_TESTS/lib/controls.def"
}
fb_read_controls
