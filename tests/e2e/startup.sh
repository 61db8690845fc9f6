#!/usr/bin/env bash
# Start-up as a person meets it from a terminal: each case runs the bench
# with only the environment, arguments and standard descriptors given, and
# names the exit status it must end with and the words its message must
# hold (on standard output for status 0, on standard error otherwise).
# None of the ending cases may open a window, and none may end by a signal
# (Qt aborts when its platform cannot start); nothing the bench writes
# holds a control character.  The cases that start the bench wait for its
# window: painted on Qt's offscreen platform, served over VNC, or shown on
# an X server of the test's own.
set -euo pipefail
app=${1:?usage: startup.sh PATH-TO-focus-bench VERSION}
version=${2:?usage: startup.sh PATH-TO-focus-bench VERSION}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require "$FB_PYTHON"
fb_session_start
[ -x "$app" ] || fb_fail "not an executable: $app"
x_display=$DISPLAY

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

# Two neighbouring ports held by another program: the first listened on,
# the second only bound (as a program does between bind and listen).
"$FB_PYTHON" -c 'import socket, sys, time
for port in range(20000, 60000, 7):
    a, b = socket.socket(), socket.socket()
    try:
        a.bind(("127.0.0.1", port))
        b.bind(("127.0.0.1", port + 1))
    except OSError:
        a.close(), b.close()
        continue
    a.listen()
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(port))
    import os
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    time.sleep(600)
sys.exit(1)' "$FB_TMP/held" &
fb_own $!
fb_wait_until 5000 test -s "$FB_TMP/held" || fb_fail "cannot hold two neighbouring ports"
busy=$(cat "$FB_TMP/held")
bound=$((busy + 1))

# A fontconfig setup without any font.
cat >"$FB_TMP/no-fonts.conf" <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig></fontconfig>
EOF

failures=0
fail() {
  fb_log "FAIL: $1; standard output, then standard error:"
  sed -n 'l' "$FB_TMP/out" | sed 's/^/    /' >&2
  echo '    ----' >&2
  sed -n 'l' "$FB_TMP/err" | sed 's/^/    /' >&2
  failures=$((failures + 1))
}

# run ENV... -- ARGS...: the bench with only these variables set, in the
# background; FB_PID is its process.  -NAME among ENV leaves out one of
# the variables every case has (PATH, HOME, XDG_RUNTIME_DIR and the
# sanitizers' options).  With FDS set, the standard descriptors are: "full"
# standard output on /dev/full, "no-out" standard output closed, "no-err"
# standard error closed, "none" all three closed.
run() {
  local vars=() drop=() v
  while [ "$1" != -- ]; do
    case $1 in
      -*) drop+=("${1#-}") ;;
      *) vars+=("$1") ;;
    esac
    shift
  done
  shift
  local base=() b
  for b in PATH="$PATH" HOME="$FB_TMP" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    LSAN_OPTIONS="${LSAN_OPTIONS:-}"; do
    for v in "${drop[@]}"; do
      [ "${b%%=*}" = "$v" ] && continue 2
    done
    base+=("$b")
  done
  : >"$FB_TMP/out"
  : >"$FB_TMP/err"
  (
    exec >"$FB_TMP/out" 2>"$FB_TMP/err" </dev/null
    # As nohup leaves it, for the child to inherit.
    [ -z "${IGNORE_HUP:-}" ] || trap '' HUP
    case ${FDS:-} in
      full) exec >/dev/full ;;
      no-out) exec >&- ;;
      no-err) exec 2>&- ;;
      none) exec <&- >&- 2>&- ;;
    esac
    exec env -i "${base[@]}" "${vars[@]}" "$app" "$@"
  ) &
  FB_PID=$!
}

# ends NAME STATUS WORDS ENV... -- ARGS...: the bench must end by itself with
# STATUS, and the stream holds every "|"-separated word of WORDS and none
# of those written "!WORD"; WORDS of "=TEXT" means the stream is exactly the
# line TEXT, and of "1:WORDS" that it is one line.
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
  if LC_ALL=C grep -q '[[:cntrl:]]' <(tr -d '\n' <"$stream"); then
    fail "$name: writes control characters"
    return
  fi
  if [[ $words == =* ]]; then
    if [ "$(cat "$stream")" != "${words#=}" ] || [ "$(wc -l <"$stream")" -ne 1 ]; then
      fail "$name: the output is not exactly '${words#=}'"
      return
    fi
    words=''
  elif [[ $words == 1:* ]]; then
    if [ "$(wc -l <"$stream")" -ne 1 ]; then
      fail "$name: says more than one line"
      return
    fi
    words=${words#1:}
  fi
  local IFS='|'
  for word in $words; do
    if [[ $word == !* ]]; then
      if grep -q -F -e "${word#!}" "$stream"; then
        fail "$name: the message says '${word#!}'"
        return
      fi
    elif ! grep -q -F -e "$word" "$stream"; then
      fail "$name: the message lacks '$word'"
      return
    fi
  done
  fb_log "ok: $name: status $FB_STATUS, $(head -n 1 "$stream")"
}

# A line Qt logs when it paints text: the window is up.
painted() { grep -q '^qt\.text\.drawing' "$FB_TMP/err"; }
paint_log=QT_LOGGING_RULES=qt.text.drawing.debug=true

# The bench's window is up, as WAY says: "painted" on offscreen, "vnc:PORT"
# when a VNC viewer gets a screen from that port ("vnc:PORT:WxH", a screen
# of that size), "x" when the X server of this test shows it.
window_up() {
  case $1 in
    painted) painted ;;
    vnc:*:*) local way=${1#vnc:}
      fb_rfb_check "${way%%:*}" --size "${way#*:}" --deadline 1 2>/dev/null ;;
    vnc:*) fb_rfb_check "${1#vnc:}" --deadline 1 2>/dev/null ;;
    x) fb_find_window ;;
  esac
}

# starts NAME WAY WORDS ENV... -- ARGS...: the bench must bring its window
# up (WAY as window_up() takes it) and keep running; its standard error
# holds the words of WORDS ("" for none) before that, and no message of the
# bench's own otherwise; WORDS of "=" means nothing at all.
starts() {
  local name=$1 way=$2 words=$3
  shift 3
  run "$@"
  if ! fb_wait_until 20000 window_up "$way"; then
    fail "$name: no window ($way) within 20 s$(fb_running || echo ' (the program ended)')"
    fb_stop "$FB_PID"
    FB_PID=''
    return
  fi
  local before word ok=1
  before=$(sed '/^qt\.text\.drawing/,$d' "$FB_TMP/err")
  if [ "$words" = = ]; then
    [ -z "$before" ] || { fail "$name: says something"; ok=0; }
    words=''
  elif [ -n "$words" ]; then
    local IFS='|'
    for word in $words; do
      grep -q -F -e "$word" <<<"$before" || ok=0
    done
    [ "$ok" -eq 1 ] || fail "$name: no '$words' on standard error before the window"
  elif grep -q "focus-bench:" "$FB_TMP/err"; then
    fail "$name: the bench speaks of trouble"
    ok=0
  fi
  fb_running || { fail "$name: ended after bringing its window up"; ok=0; }
  fb_stop "$FB_PID"
  FB_PID=''
  [ "$ok" -eq 1 ] && fb_log "ok: $name: runs${words:+, said: $(grep -F "${words%%|*}" <<<"$before" | head -n 1)}"
}

howto='QT_QPA_PLATFORM=vnc:size=820x660'
platforms='platforms this Qt has:|offscreen|vnc|xcb'
# What the bench asks of a person asking for help.
helpwords='Usage: focus-bench|own options:|-h, --help|-v, --version'
helpwords+='|-platform|-display|Escape|QT_QPA_PLATFORM|QT_SCALE_FACTOR|DISPLAY|WAYLAND_DISPLAY|VNC_LISTEN'

# The command line.
ends "--help" 0 "$helpwords" -- --help
ends "-h, on a machine with a dead DISPLAY" 0 "$helpwords" DISPLAY=":$n" -- -h
ends "--version" 0 "=focus-bench $version" -- --version
ends "-v after a Qt option" 0 "=focus-bench $version" -- -platform xcb -v
ends "an unknown option" 2 "unknown option '--frobnicate'|--help" -- --frobnicate
ends "an unknown option after a stray argument" 2 "'--frobnicate'|--help" -- garbage --frobnicate
ends "---help, as typed" 2 "unknown option '---help'" -- ---help
ends "an escape sequence in a bad argument, shown escaped" 2 "'--\\x1b[31mred'" -- $'--\e[31mred'
ends "a stray argument" 2 "unexpected argument 'garbage'|--help" -- garbage
ends "a stray argument after a Qt option" 2 "'garbage'|--help" -- -qwindowtitle T garbage
ends "a Qt option without its value" 2 "'-platform'|--help" -- -platform
ends "an app id that is no name" 2 "--app-id needs a name|--help" -- "--app-id=a b"
ends "an empty app id" 2 "--app-id needs a name" -- --app-id=
FDS=full ends "--help onto a full disk" 2 "1:write error: No space left on device" -- --help
FDS=no-out ends "--version with standard output closed" 2 "1:write error" -- --version
FDS=no-out ends "--trace=- with standard output closed" 2 \
  "1:cannot write the trace to standard output: it is closed" -- -platform offscreen --trace=-

# The platform Qt is asked for, and the lists it tries in order.
ends "-platform xyz" 2 "\"xyz\"|$platforms" -- -platform xyz
ends "QT_QPA_PLATFORM=xyz" 2 "\"xyz\"|$platforms" QT_QPA_PLATFORM=xyz --
ends "-platform ''" 2 "-platform '' names no platform|$platforms" -- -platform ''
ends "QT_QPA_PLATFORM=';;;'" 2 "QT_QPA_PLATFORM ';;;' names no platform|!could not be opened" QT_QPA_PLATFORM=';;;' --
ends "QT_QPA_PLATFORM=':'" 2 "names no platform|!could not be opened" QT_QPA_PLATFORM=: --
# Qt names the platform between double quotes: one in the name itself is
# still the name's.
ends "-platform 'x\"y'" 2 "1:unknown platform \"x\"y\"; the platforms this Qt has" -- -platform 'x"y'
ends "the last -platform, xcb, with no display" 2 "DISPLAY is not set|$howto" \
  -- -platform offscreen -platform xcb
for platform in eglfs linuxfb minimalegl vkkhrdisplay; do
  ends "-platform $platform" 2 "1:the platform \"$platform\"" -- -platform "$platform"
done
ends "xcb;eglfs with no display, so eglfs" 2 "1:the platform \"eglfs\"" QT_QPA_PLATFORM='xcb;eglfs' --

# The display, and what is said when it cannot be opened.
ends "no display at all" 2 "neither DISPLAY nor WAYLAND_DISPLAY|$howto" --
ends "xcb asked for, DISPLAY unset" 2 "DISPLAY is not set|$howto" QT_QPA_PLATFORM=xcb --
ends "a dead DISPLAY=:$n" 2 ":$n (DISPLAY)|no X server|$howto" DISPLAY=":$n" --
ends "a dead DISPLAY=unix:$n.0" 2 "unix:$n.0|$howto" DISPLAY="unix:$n.0" --
ends "a dead -display :$n" 2 ":$n (-display)|$howto" -- -display ":$n"
ends "a dead -display=:$n, as -display :$n" 2 ":$n (-display)|$howto" -- -display=":$n"
ends "DISPLAY over TCP, refused" 2 "127.0.0.1:$n|no X server|$howto" DISPLAY="127.0.0.1:$n" --
ends "DISPLAY that names no display" 2 "\"nonsense\"|not a display name|$howto" DISPLAY=nonsense --
ends "WAYLAND_DISPLAY with no compositor" 2 "Wayland display focus-bench-none|no compositor|$howto" \
  WAYLAND_DISPLAY=focus-bench-none --
ends "both, neither served" 2 "focus-bench-none|:$n (DISPLAY)|$howto" \
  DISPLAY=":$n" WAYLAND_DISPLAY=focus-bench-none --
# Qt's own choice in a Wayland session tries Wayland first, at its default
# socket, even with nothing announced.
ends "a Wayland session without a compositor, a dead DISPLAY" 2 \
  "Wayland display wayland-0 (WAYLAND_DISPLAY is not set)|:$n (DISPLAY)|$howto" \
  XDG_SESSION_TYPE=wayland DISPLAY=":$n" --

# The VNC platform's port.
ends "a busy VNC port" 2 \
  "port $busy: another program uses it|QT_QPA_PLATFORM=vnc:size=820x660:port=|VNC_PORT=|!port=$bound" \
  QT_QPA_PLATFORM="vnc:size=820x660:port=$busy" --
ends "a busy VNC port by -platform" 2 "port $busy|QT_QPA_PLATFORM=vnc:port=|VNC_PORT=|!port=$bound" \
  -- -platform "vnc:port=$busy"
ends "a VNC port bound, not listened on" 2 "port $bound: another program uses it|!listening" \
  QT_QPA_PLATFORM="vnc:port=$bound" --
# A run refused for its port has not touched the trace named beside it.
printf '%s\n' '{"record":"start"}' 'another run is writing this' >"$FB_TMP/kept.jsonl"
cp "$FB_TMP/kept.jsonl" "$FB_TMP/kept.before"
ends "a busy VNC port, a trace named beside it" 2 "port $busy: another program uses it" \
  QT_QPA_PLATFORM="vnc:size=820x660:port=$busy" -- --trace="$FB_TMP/kept.jsonl"
cmp -s "$FB_TMP/kept.jsonl" "$FB_TMP/kept.before" ||
  fail "a run refused for a busy VNC port changed the trace file named beside it"
ends "a VNC port past 65535" 2 "port=70000|not a TCP port" QT_QPA_PLATFORM=vnc:port=70000 --
ends "VNC port 0" 2 "port=0|not a TCP port" QT_QPA_PLATFORM=vnc:port=0 --
ends "VNC_LISTEN neither unset nor any" 2 "VNC_LISTEN|\"everywhere\"" \
  VNC_LISTEN=everywhere QT_QPA_PLATFORM="vnc:port=$(fb_free_port)" --

# The trace and the control channel: refused before any window, and
# before the VNC platform says where to connect.
mkfifo "$FB_TMP/fifo"
ends "--trace to a FIFO nobody reads" 2 "1:cannot write the trace to|nobody reads that FIFO" \
  -- -platform offscreen --trace="$FB_TMP/fifo"
: >"$FB_TMP/taken"
# Qt's VNC platform never frees its screen (a framebuffer of 3 MB), however
# the run ends: leaks are checked by the other cases.
ends "--control at a taken path, over VNC: nothing announced" 2 \
  "1:cannot listen for commands at|!localhost" \
  QT_QPA_PLATFORM="vnc:port=$(fb_free_port)" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  -- --control="$FB_TMP/taken"

# Starts.
starts "-platform offscreen" painted "" "$paint_log" -- -platform offscreen
starts "Qt options with their values" painted "" "$paint_log" \
  -- --platform offscreen -style=Fusion -qwindowtitle Bench -reverse
starts "--platform=offscreen with no display" painted "" "$paint_log" -- --platform=offscreen
starts "-platform=offscreen with no display" painted "" "$paint_log" -- -platform=offscreen
starts "the last -platform, offscreen, with no display" painted "" "$paint_log" \
  -- -platform xcb -platform offscreen
starts "QT_QPA_PLATFORM='xcb;offscreen' with no display, so offscreen" painted "" \
  "$paint_log" QT_QPA_PLATFORM='xcb;offscreen' --
starts "-platform minimal: fonts as on offscreen, nothing said" painted "" "$paint_log" \
  -- -platform minimal
starts "no XDG_RUNTIME_DIR: nothing said" painted = "$paint_log" -XDG_RUNTIME_DIR -- -platform offscreen
starts "no fonts at all" painted "warning|fonts-croscore|Cousine" "$paint_log" \
  FONTCONFIG_FILE="$FB_TMP/no-fonts.conf" -- -platform offscreen
port=$(fb_free_port)
starts "--platform=vnc:port=$port" "vnc:$port" "localhost:$port|this machine only" \
  -- --platform="vnc:port=$port"
# The value after the first equals sign reaches Qt whole, its own equals
# signs and all: Qt sizes the screen as asked.
port=$(fb_free_port)
starts "-platform=vnc:size=820x660:port=$port" "vnc:$port:820x660" "localhost:$port" \
  -- -platform="vnc:size=820x660:port=$port"
if "$FB_PYTHON" -c 'import socket; socket.socket().bind(("127.0.0.1", 65535))' 2>/dev/null; then
  starts "VNC port 65535" vnc:65535 "localhost:65535" QT_QPA_PLATFORM=vnc:port=65535 --
else
  fb_log "port 65535 is taken here: VNC port 65535 not tried"
fi
starts "-display=:N, as -display :N" x "" -- -display="$x_display"
# A descriptor left closed would be the next one opened: the X connection,
# say, with the warnings of the start written into it.
FDS=no-err starts "standard error closed, a warning to give, on X" x "" \
  -XDG_RUNTIME_DIR FONTCONFIG_FILE="$FB_TMP/no-fonts.conf" DISPLAY="$x_display" --
FDS=none starts "every standard descriptor closed, on X" x "" DISPLAY="$x_display" --

# A SIGHUP ignored at start (nohup) stays ignored with the trace on.  The
# loop takes in the signal before it answers a command sent after it, so
# a sync answered means the run went on past the SIGHUP.
IGNORE_HUP=1 run "$paint_log" -- -platform offscreen --trace="$FB_TMP/hup.jsonl" \
  --control="$FB_TMP/hup.sock"
if ! fb_wait_until 20000 painted; then
  fail "SIGHUP ignored: no window within 20 s"
else
  kill -HUP "$FB_PID"
  if ! fb_trace_py send "$FB_TMP/hup.sock" sync >"$FB_TMP/hup.answer" 2>&1 ||
    ! fb_running; then
    fail "SIGHUP ignored at start ended the run ($(cat "$FB_TMP/hup.answer"))"
  else
    fb_log "ok: SIGHUP ignored at start stays ignored with --trace"
  fi
fi
fb_stop "$FB_PID"
FB_PID=''

((failures == 0)) || fb_fail "$failures start-up cases"
fb_log "PASS"
