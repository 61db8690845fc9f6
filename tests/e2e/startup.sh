#!/usr/bin/env bash
# Start-up as a person meets it from a terminal: each case runs the bench
# with only the environment and arguments given, and names the exit status
# it must end with and the words its message must hold (on standard output
# for status 0, on standard error otherwise).  None of the ending cases may
# open a window or need a display, and none may end by a signal (Qt aborts
# when its platform cannot start).  Needs no X server.
set -euo pipefail
app=${1:?usage: startup.sh PATH-TO-focus-bench VERSION}
version=${2:?usage: startup.sh PATH-TO-focus-bench VERSION}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require "$FB_PYTHON"
fb_scratch_start
[ -x "$app" ] || fb_fail "not an executable: $app"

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

# A port some other program listens on.
busy=$(fb_free_port)
"$FB_PYTHON" -c 'import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen()
open(sys.argv[2], "w").close()
time.sleep(600)' "$busy" "$FB_TMP/listening" &
fb_own $!
fb_wait_until 5000 test -e "$FB_TMP/listening" || fb_fail "cannot hold port $busy"

# A fontconfig setup without any font.
cat >"$FB_TMP/no-fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig></fontconfig>
EOF

failures=0
fail() {
  fb_log "FAIL: $1; standard output, then standard error:"
  sed 's/^/    /' "$FB_TMP/out" >&2
  echo '    ----' >&2
  sed 's/^/    /' "$FB_TMP/err" >&2
  failures=$((failures + 1))
}

# run ENV... -- ARGS...: the bench with only these variables set, in the
# background; FB_PID is its process.
run() {
  local vars=()
  while [ "$1" != -- ]; do
    vars+=("$1")
    shift
  done
  shift
  env -i PATH="$PATH" HOME="$FB_TMP" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    LSAN_OPTIONS="${LSAN_OPTIONS:-}" "${vars[@]}" "$app" "$@" \
    >"$FB_TMP/out" 2>"$FB_TMP/err" </dev/null &
  FB_PID=$!
}

# ends NAME STATUS WORDS ENV... -- ARGS...: the bench must end by itself with
# STATUS, and the stream holds every "|"-separated word of WORDS; WORDS of
# "=TEXT" means the stream is exactly the line TEXT.
ends() {
  local name=$1 expected=$2 words=$3
  shift 3
  run "$@"
  if ! fb_wait_exit 20000; then
    fail "$name: still running after 20 s"
    fb_stop "$FB_PID"
    FB_PID=''
    return
  fi
  local stream=$FB_TMP/err other=$FB_TMP/out word
  if [ "$expected" -eq 0 ]; then
    stream=$FB_TMP/out other=$FB_TMP/err
  fi
  if [ "$FB_STATUS" -ne "$expected" ]; then
    fail "$name: status $FB_STATUS, not $expected"
    return
  fi
  if [ -s "$other" ]; then
    fail "$name: writes to the other stream too"
    return
  fi
  if [[ $words == =* ]]; then
    if [ "$(cat "$stream")" != "${words#=}" ] || [ "$(wc -l <"$stream")" -ne 1 ]; then
      fail "$name: the output is not exactly '${words#=}'"
      return
    fi
  else
    local IFS='|'
    for word in $words; do
      if ! grep -q -F -e "$word" "$stream"; then
        fail "$name: the message lacks '$word'"
        return
      fi
    done
  fi
  fb_log "ok: $name: status $FB_STATUS, $(head -n 1 "$stream")"
}

# A line Qt logs when it paints text: the window is up.
painted() { grep -q '^qt\.text\.drawing' "$FB_TMP/err"; }
paint_log=QT_LOGGING_RULES=qt.text.drawing.debug=true

# starts NAME WORDS ENV... -- ARGS...: the bench must paint its window and
# keep running; its standard error holds the words of WORDS ("" for none)
# before that, and no message of the bench's own otherwise.
starts() {
  local name=$1 words=$2
  shift 2
  run "$@"
  if ! fb_wait_until 20000 painted; then
    fail "$name: no window painted within 20 s$(fb_running || echo ' (the program ended)')"
    fb_stop "$FB_PID"
    FB_PID=''
    return
  fi
  local before word ok=1
  before=$(sed '/^qt\.text\.drawing/,$d' "$FB_TMP/err")
  if [ -n "$words" ]; then
    local IFS='|'
    for word in $words; do
      grep -q -F -e "$word" <<<"$before" || ok=0
    done
    [ "$ok" -eq 1 ] || fail "$name: no '$words' on standard error before the window"
  elif grep -q "focus-bench:" "$FB_TMP/err"; then
    fail "$name: the bench speaks of trouble"
    ok=0
  fi
  fb_running || { fail "$name: ended after painting its window"; ok=0; }
  fb_stop "$FB_PID"
  FB_PID=''
  [ "$ok" -eq 1 ] && fb_log "ok: $name: runs${words:+, said: $(grep -F "${words%%|*}" <<<"$before")}"
}

howto='QT_QPA_PLATFORM=vnc'
platforms='"xyz"|platforms this Qt has:|offscreen|vnc|xcb'
# What the bench asks of a person asking for help.
helpwords='Usage: focus-bench|no options of its own|-h, --help|-v, --version'
helpwords+='|-platform|-display|Escape|QT_QPA_PLATFORM|QT_SCALE_FACTOR|DISPLAY|WAYLAND_DISPLAY'

ends "--help" 0 "$helpwords" -- --help
ends "-h, on a machine with a dead DISPLAY" 0 "$helpwords" DISPLAY=":$n" -- -h
ends "--version" 0 "=focus-bench $version" -- --version
ends "-v after a Qt option" 0 "=focus-bench $version" -- -platform xcb -v
ends "an unknown option" 2 "unknown option '--frobnicate'|--help" -- --frobnicate
ends "an unknown option after a stray argument" 2 "'--frobnicate'|--help" -- garbage --frobnicate
ends "a stray argument" 2 "unexpected argument 'garbage'|--help" -- garbage
ends "a stray argument after a Qt option" 2 "'garbage'|--help" -- -qwindowtitle T garbage
ends "a Qt option without its value" 2 "'-platform'|--help" -- -platform
ends "-platform xyz" 2 "$platforms" -- -platform xyz
ends "QT_QPA_PLATFORM=xyz" 2 "$platforms" QT_QPA_PLATFORM=xyz --
ends "a busy VNC port" 2 "port $busy|QT_QPA_PLATFORM=vnc:size=820x660:port=|VNC_PORT=" \
  QT_QPA_PLATFORM="vnc:size=820x660:port=$busy" --
ends "a busy VNC port by -platform" 2 "port $busy|QT_QPA_PLATFORM=vnc:port=|VNC_PORT=" \
  -- -platform "vnc:port=$busy"
ends "a VNC port past 65535" 2 "port=70000|not a TCP port" QT_QPA_PLATFORM=vnc:port=70000 --
ends "no display at all" 2 "neither DISPLAY nor WAYLAND_DISPLAY|$howto" --
ends "xcb asked for, DISPLAY unset" 2 "DISPLAY is not set|$howto" QT_QPA_PLATFORM=xcb --
ends "a dead DISPLAY=:$n" 2 ":$n|no X server|$howto" DISPLAY=":$n" --
ends "a dead DISPLAY=unix:$n.0" 2 "unix:$n.0|$howto" DISPLAY="unix:$n.0" --
ends "a dead -display :$n" 2 ":$n (-display)|$howto" -- -display ":$n"
ends "DISPLAY over TCP, refused" 2 "could not be opened|$howto" DISPLAY="127.0.0.1:$n" --
ends "WAYLAND_DISPLAY with no compositor" 2 "$howto" WAYLAND_DISPLAY=focus-bench-none --
ends "both, neither served" 2 "$howto" DISPLAY=":$n" WAYLAND_DISPLAY=focus-bench-none --

starts "-platform offscreen" "" "$paint_log" -- -platform offscreen
starts "Qt options with their values" "" "$paint_log" \
  -- --platform offscreen -style=Fusion -qwindowtitle Bench -reverse
starts "no fonts at all" "warning|fonts-croscore|Cousine" "$paint_log" \
  FONTCONFIG_FILE="$FB_TMP/no-fonts.conf" -- -platform offscreen

((failures == 0)) || fb_fail "$failures start-up cases"
fb_log "PASS"
