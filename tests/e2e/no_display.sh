#!/usr/bin/env bash
# Start-up with no display to be had: the bench must say so on standard
# error, name the way to run it without one, and end with a non-zero
# status of its own, never by a signal (Qt aborts when its platform cannot
# start).  Needs no X server.
set -euo pipefail
app=${1:?usage: no_display.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_scratch_start
[ -x "$app" ] || fb_fail "not an executable: $app"
tmp=$FB_TMP

# A local display number nobody serves: no socket file, no abstract socket.
free_display() {
  local n
  for ((n = 57; n < 1000; n++)); do
    [ -e "/tmp/.X11-unix/X$n" ] && continue
    grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null && continue
    echo "$n"
    return 0
  done
  return 1
}
n=$(free_display) || fb_fail "no free display number"

failures=0
# case NAME VAR=VALUE...: runs the bench with only these variables set.
case_() {
  local name=$1 status=0
  shift
  timeout 20 env -i PATH="$PATH" HOME="$tmp" XDG_RUNTIME_DIR="$tmp" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    LSAN_OPTIONS="${LSAN_OPTIONS:-}" "$@" "$app" \
    >"$tmp/out" 2>"$tmp/err" </dev/null || status=$?
  local why=''
  if [ "$status" -eq 0 ]; then
    why="status 0"
  elif [ "$status" -eq 124 ]; then
    why="still running after 20 s"
  elif [ "$status" -ge 128 ]; then
    why="ended by signal $((status - 128))"
  elif ! grep -q 'QT_QPA_PLATFORM=vnc' "$tmp/err"; then
    why="standard error does not name the way to run it"
  fi
  if [ -n "$why" ]; then
    echo "FAIL: $name: $why; standard error:" >&2
    sed 's/^/    /' "$tmp/err" >&2
    failures=$((failures + 1))
  else
    echo "ok: $name: status $status, $(head -n 1 "$tmp/err")"
  fi
}

case_ "nothing set"
case_ "xcb asked for, DISPLAY unset" QT_QPA_PLATFORM=xcb
case_ "DISPLAY=:$n, no X server there" DISPLAY=":$n"
case_ "DISPLAY=unix:$n.0, no X server there" DISPLAY="unix:$n.0"
case_ "DISPLAY over TCP, refused" DISPLAY="127.0.0.1:$n"
case_ "WAYLAND_DISPLAY with no compositor" WAYLAND_DISPLAY=focus-bench-none
case_ "both, neither served" DISPLAY=":$n" WAYLAND_DISPLAY=focus-bench-none

((failures == 0)) || exit 1
echo PASS
