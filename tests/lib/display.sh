# shellcheck shell=bash disable=SC2034  # FB_ variables are read by the scripts that source this
# What the end-to-end and platform tests share: focus-bench driven on a
# private X display the way a person would (real XTest pointer and key
# input, the log read back through the clipboard, the screen read back from
# a screenshot), and the scratch directory, tools and processes of a test.
#
# Source it, then:
#   fb_session_start [NAME]   private Xvfb + openbox, everything cleaned up on exit;
#                             with a NAME, one more session beside the others
#   fb_use NAME               the named session is the one the calls below drive
#   fb_scratch_start          the same scratch directory and private runtime, no X
#   fb_require TOOL...        skip (77) outside CI, fail in CI, when one is missing
#   fb_missing WHAT...        the same for something that is not a command
#   fb_need_root              skip (77) unless root or CI
#   fb_own PID                one more process of the test's, ended on exit
#   fb_keep_log FILE          one more log to show when the test fails
#   fb_app_start PROGRAM      start the bench and wait until its window is active
#   fb_click X Y BUTTON       click at a point of the window's client area
#   fb_key KEY...             press keys (xdotool names: Escape, ctrl+a, alt+F4)
#   fb_burst N sync|nosync X1 Y1 X2 Y2 [K]
#                             xdotool arguments in FB_BURST: N clicks, turn about
#                             at the two client points, Escape after the Kth
#   fb_read_log FILE          copy the whole log view into FILE
#   fb_wait_log FILE MS       wait until the log view holds exactly FILE
#   fb_expect LINE...         wait until the log is exactly these lines
#   fb_expect_more LINE...    ... the lines expected so far and these
#   fb_log_start              FB_LOG_LINES, the log a test builds, as after the start
#   fb_entry LABEL EVENT      one more entry in it, numbered on (FB_ENTRY_FORMAT)
#   fb_moves FROM TO...       its entries of the focus going from each control
#                             to the next
#   fb_wait_exit MS           wait for the bench to end; status in FB_STATUS
#   fb_ends_within MS WHAT    the bench ends within MS ms of WHAT, with status 0
#   fb_escape_ends MS [WHAT]  press Escape; the bench ends within MS ms, status 0
#   fb_screenshot FILE        the whole screen as a PNG
#   fb_pixel FILE X Y         colour at a screen point of a PNG, as RRGGBB
#   fb_client_pixel X Y       colour on screen now at a client-area point
#   fb_wait_colour X Y RRGGBB WHAT
#                             wait until a client-area point shows the colour
#   fb_client_size            the client area's size: WIDTHxHEIGHT
#   fb_frame_geometry         the window with its frame: X Y WIDTH HEIGHT
#   fb_popup_open             whether a menu or drop-down list of the bench is up
#   fb_escape_closes_popup WHAT  it opens; Escape closes it, the run goes on
#   fb_wait_until MS CMD...   run CMD every 20 ms until it succeeds or MS are over
#   fb_bound MS               MS as the wait's bound says it: "10 s", scaled
#   fb_wm_pass_clicks         openbox without its bindings for clicks in a window
#   fb_free_port              a TCP port on 127.0.0.1 that nothing listens on
#   fb_rfb_check PORT ARGS... tests/platform/rfb.py against the port
#   fb_run_tree SOURCE-DIR    a copy of scripts/run in FB_TREE whose setup and
#                             build steps do nothing
# Times are in milliseconds.  Every wait ends as soon as what it waits for
# holds; its time is only a bound against a hang, and it is scaled by
# FB_SLOWDOWN, the build's slowdown (CTest sets it: 4 in the sanitizer
# build).  Works under set -euo pipefail.  FB_PYTHON is Debian's python3,
# which has the packages apt installed.

FB_TITLE='TESTE DE EVENTOS DE FOCO'
FB_SLOWDOWN=${FB_SLOWDOWN:-1}
FB_SCREEN=${FB_SCREEN:-1024x768x24}

FB_TMP=''
FB_XVFB_PID=''
FB_WM_PID=''
FB_PID=''
FB_WIN=''
FB_X0=''
FB_Y0=''
FB_STATUS=''
FB_CLIP_PID=''
FB_READ_FAULT=''
FB_PIDS=()
FB_LOGS=()
FB_EXPECTED=()
FB_BURST=()
# The sessions: the one driven now, every one started, and what each one
# keeps while another is driven (its name, a colon and the variable's).
FB_SESSION=''
FB_SESSION_NAMES=()
FB_SESSION_VARS=(DISPLAY FB_XVFB_PID FB_WM_PID FB_PID FB_WIN FB_X0 FB_Y0 FB_STATUS FB_CLIP_PID)
declare -A FB_SESSION_STATE=()
# What fb_session_start needs, and the tests after it.
FB_SESSION_TOOLS=(Xvfb openbox xdotool xclip xwininfo xprop import convert cmp diff)
# An entry as the log view shows it: the number in four digits (more past
# 9999), the source label, the event.
FB_ENTRY_FORMAT='%04d %s %s'
FB_LOG_LINES=()
FB_ENTRIES=0
FB_TESTS=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FB_PYTHON=/usr/bin/python3
# The entries of every start: the window manager activates the window, and
# Qt puts the input focus into the log view, the first control that takes it.
FB_START_LOG=('0001 Dlg       Set  Display' '0002    MultiLineEd Set  Input')
# After the start: a click on Sle1, Sle2, the push button, the static, the
# combo box and the log view, in that order.
FB_CLICK_ROUND_LOG=(
  '0003    MultiLineEd Kill Input'
  '0004        Sle1    Set  Input'
  ''
  '0005        Sle1    LbDown'
  '0006        Sle1    Kill Input'
  '0007        Sle2    Set  Input'
  ''
  '0008        Sle2    LbDown'
  '0009        Sle2    Kill Input'
  '0010        Push    Set  Input'
  ''
  '0011        Push    LbDown'
  '0012        Push    Kill Input'
  '0013        Sle1    Set  Input'
  '0014        Sle1    Kill Input'
  '0015        Static  Set  Input'
  ''
  '0016        Static  LbDown'
  '0017        Static  Kill Input'
  '0018        Combo   Set  Input'
  ''
  '0019        Combo   LbDown'
  '0020        Combo   Kill Input'
  '0021    MultiLineEd Set  Input'
  ''
  '0022    MultiLineEd LbDown'
)
FB_TREE=''

fb_log() { printf 'e2e: %s\n' "$*" >&2; }

fb_fail() {
  fb_log "FAIL: $*"
  exit 1
}

# Microseconds since the epoch.
fb_now_us() {
  local t=${EPOCHREALTIME/[.,]/}
  printf '%s' "$((10#$t))"
}

# fb_wait_until MS COMMAND...: runs COMMAND every 20 ms until it succeeds
# (status 0) or MS milliseconds, scaled by the build's slowdown, have gone
# by (status 1).
fb_wait_until() {
  local ms=$1
  shift
  local deadline=$(($(fb_now_us) + ms * FB_SLOWDOWN * 1000))
  while :; do
    if "$@"; then
      return 0
    fi
    if (($(fb_now_us) >= deadline)); then
      return 1
    fi
    sleep 0.02
  done
}

# fb_missing WHAT...: something the test needs is missing: the test is
# skipped (status 77) on a developer's machine and fails in CI.
# fb_bound MS: the bound of a wait of MS ms, scaled as fb_wait_until
# scales it, for a message: "10 s", "500 ms".
fb_bound() {
  local ms=$(($1 * FB_SLOWDOWN))
  if ((ms % 1000 == 0)); then
    printf '%s s' "$((ms / 1000))"
  else
    printf '%s ms' "$ms"
  fi
}

fb_missing() {
  if [ -n "${CI:-}" ]; then
    fb_fail "missing: $* (scripts/setup installs it)"
  fi
  fb_log "SKIP: missing: $* (scripts/setup installs it)"
  exit 77
}

fb_require() {
  local missing=() t
  for t in "$@"; do
    command -v "$t" >/dev/null 2>&1 || missing+=("$t")
  done
  ((${#missing[@]} == 0)) || fb_missing "${missing[@]}"
}

fb_need_root() {
  if [ "$(id -u)" -ne 0 ] && [ -z "${CI:-}" ]; then
    fb_log "SKIP: needs root (it installs a package on this machine)"
    exit 77
  fi
}

fb_own() { FB_PIDS+=("$1"); }
fb_keep_log() { FB_LOGS+=("$1"); }

fb_alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null && ! fb_is_zombie "$1"; }
fb_ended() { ! fb_alive "$1"; }

fb_is_zombie() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat:0:1}" = Z ]
}

# Ends one of our own processes by its id: TERM, then KILL after a second.
fb_stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  if fb_alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    fb_wait_until 1000 fb_ended "$pid" || kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}

# The benches go first, then the test's own processes, newest first, then
# each session's.
fb_cleanup() {
  local status=$? i name
  trap - EXIT
  set +e
  fb_session_save
  for name in "${FB_SESSION_NAMES[@]}"; do
    fb_stop "${FB_SESSION_STATE[$name:FB_PID]-}"
  done
  fb_stop "$FB_PID"
  FB_PID=''
  for ((i = ${#FB_PIDS[@]} - 1; i >= 0; i--)); do
    fb_stop "${FB_PIDS[i]}"
  done
  for name in "${FB_SESSION_NAMES[@]}"; do
    fb_stop "${FB_SESSION_STATE[$name:FB_CLIP_PID]-}"
    fb_stop "${FB_SESSION_STATE[$name:FB_WM_PID]-}"
    fb_stop "${FB_SESSION_STATE[$name:FB_XVFB_PID]-}"
  done
  fb_stop "$FB_CLIP_PID"
  fb_stop "$FB_WM_PID"
  fb_stop "$FB_XVFB_PID"
  if [ -n "$FB_TMP" ] && [ -d "$FB_TMP" ]; then
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
      fb_dump_logs
    fi
    rm -rf "$FB_TMP"
  fi
  exit "$status"
}

fb_dump_logs() {
  local f name logs=()
  for name in "${FB_SESSION_NAMES[@]:-}"; do
    FB_SESSION=$name
    logs+=("$(fb_file xvfb.log)" "$(fb_file openbox.log)" "$(fb_file app.log)")
  done
  for f in "${FB_LOGS[@]}" "${logs[@]}"; do
    if [ -s "$f" ]; then
      fb_log "---- ${f##*/}"
      sed 's/^/    /' "$f" >&2
    fi
  done
}

# fb_file NAME: the current session's file of that name in FB_TMP
# (xvfb.log, openbox.log, app.log); a named session's start with its name.
fb_file() { printf '%s' "$FB_TMP/${FB_SESSION:+$FB_SESSION.}$1"; }

# Keeps the current session's state while another is driven.
fb_session_save() {
  local v
  for v in "${FB_SESSION_VARS[@]}"; do
    FB_SESSION_STATE[$FB_SESSION:$v]=${!v-}
  done
}

# fb_use NAME: drives the session started by fb_session_start NAME: its
# display, its bench, its window.
fb_use() {
  local v
  fb_session_save
  FB_SESSION=$1
  for v in "${FB_SESSION_VARS[@]}"; do
    printf -v "$v" '%s' "${FB_SESSION_STATE[$1:$v]-}"
  done
  export DISPLAY
}

# A scratch directory, FB_TMP, removed on exit, and a private runtime,
# config and session bus address: nothing of the person running the test
# is read, nothing outlives it.
fb_scratch_start() {
  FB_TMP=$(mktemp -d "${TMPDIR:-/tmp}/focus-bench-test.XXXXXX")
  trap fb_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP
  mkdir -m 700 "$FB_TMP/runtime" "$FB_TMP/config"
  export XDG_RUNTIME_DIR=$FB_TMP/runtime
  # The window manager and Qt read no settings of the person running this.
  export XDG_CONFIG_HOME=$FB_TMP/config
  # No session bus: nothing may start a bus daemon that outlives the test.
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$FB_TMP/no-bus
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
}

fb_display_number_ready() { grep -q '^[0-9][0-9]*$' "$(fb_file displayfd)" 2>/dev/null; }

fb_wm_managing() {
  local check name
  check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
  check=${check##* }
  case $check in 0x*) ;; *) return 1 ;; esac
  name=$(xprop -id "$check" -notype _NET_WM_NAME 2>/dev/null) || return 1
  [[ $name == *'"Openbox"'* ]]
}

# fb_session_start [NAME]: starts a private X server on a free display and
# openbox on it, and waits until openbox manages the screen: fb_scratch_start
# with DISPLAY set.  With a NAME, a session beside those started before,
# and the one driven from now on (fb_use NAME drives it again later).
# shellcheck disable=SC2120  # the NAME is for a test of two sessions
fb_session_start() {
  fb_require "${FB_SESSION_TOOLS[@]}"
  if [ -z "$FB_TMP" ]; then
    fb_scratch_start
  else
    fb_session_save
  fi
  FB_SESSION=${1:-}
  FB_SESSION_NAMES+=("$FB_SESSION")
  local v
  for v in "${FB_SESSION_VARS[@]}"; do
    printf -v "$v" '%s' ''
  done
  export QT_QPA_PLATFORM=xcb

  : >"$(fb_file displayfd)"
  Xvfb -displayfd 3 -screen 0 "$FB_SCREEN" -nolisten tcp -noreset \
    3>"$(fb_file displayfd)" >"$(fb_file xvfb.log)" 2>&1 </dev/null &
  FB_XVFB_PID=$!
  fb_wait_until 10000 fb_display_number_ready ||
    fb_fail "${FB_SESSION:+$FB_SESSION: }Xvfb did not report a display within $(fb_bound 10000)"
  DISPLAY=:$(cat "$(fb_file displayfd)")
  export DISPLAY

  openbox >"$(fb_file openbox.log)" 2>&1 </dev/null &
  FB_WM_PID=$!
  fb_wait_until 10000 fb_wm_managing ||
    fb_fail "openbox is not managing $DISPLAY within $(fb_bound 10000)"
}

fb_find_window() {
  fb_alive "$FB_PID" || return 1
  local ids
  ids=$(xdotool search --onlyvisible --name "^${FB_TITLE}\$" 2>/dev/null) || return 1
  [ -n "$ids" ] || return 1
  FB_WIN=${ids%%$'\n'*}
}

fb_window_active() {
  local active
  active=$(xdotool getactivewindow 2>/dev/null) || return 1
  [ "$active" = "$FB_WIN" ]
}

# The screen position of the client area's top-left corner, as the X server
# has it after the window manager placed the window.
fb_client_origin() {
  local info
  info=$(xwininfo -id "$FB_WIN") || return 1
  FB_X0=$(sed -n 's/^ *Absolute upper-left X: *\(-\{0,1\}[0-9]*\)$/\1/p' <<<"$info")
  FB_Y0=$(sed -n 's/^ *Absolute upper-left Y: *\(-\{0,1\}[0-9]*\)$/\1/p' <<<"$info")
  [ -n "$FB_X0" ] && [ -n "$FB_Y0" ]
}

# The windows of the bench's process, for a failure: id, name and map
# state of each.
fb_app_windows() {
  local w found=''
  for w in $(xdotool search --pid "$FB_PID" 2>/dev/null); do
    found+=" $w \"$(xdotool getwindowname "$w" 2>/dev/null)\" $(xwininfo -id "$w" 2>/dev/null | sed -n 's/^ *Map State: //p');"
  done
  printf '%s' "${found:- none}"
}

# fb_app_start PROGRAM [ARGS...]: starts the bench and waits until its
# window is mapped and active.
fb_app_start() {
  [ -x "$1" ] || fb_fail "not an executable: $1"
  "$@" >"$(fb_file app.log)" 2>&1 </dev/null &
  FB_PID=$!
  FB_STATUS=''
  if ! fb_wait_until 20000 fb_find_window; then
    if fb_wait_exit 0; then
      fb_fail "the bench ended with status $FB_STATUS before a window named '$FB_TITLE' was on screen"
    fi
    fb_fail "no visible window named '$FB_TITLE' within $(fb_bound 20000); the bench runs, its windows:$(fb_app_windows)"
  fi
  fb_wait_until 10000 fb_window_active ||
    fb_fail "the window did not become active within $(fb_bound 10000); the active window is $(xdotool getactivewindow 2>/dev/null || echo none), the bench's $FB_WIN"
  fb_client_origin || fb_fail "cannot read the window's position"
}

fb_running() { fb_alive "$FB_PID"; }

# fb_click X Y BUTTON: real pointer input at a client-area point.
fb_click() {
  xdotool mousemove --sync "$((FB_X0 + $1))" "$((FB_Y0 + $2))" click "$3"
}

fb_key() { xdotool key "$@"; }

# The clipboard, read into a file and held from a file (in the background,
# FB_CLIP_PID); a test on another display server redefines both, and
# fb_key, to read the log its own way.
fb_clipboard_to() {
  timeout "$((5 * FB_SLOWDOWN))" xclip -o -selection clipboard >"$1" 2>/dev/null
}
fb_clipboard_hold() {
  xclip -selection clipboard -i -quiet "$1" >/dev/null 2>&1 </dev/null &
  FB_CLIP_PID=$!
}

fb_clipboard_is_sentinel() {
  fb_clipboard_to "$FB_TMP/clip" && cmp -s "$FB_TMP/clip" "$FB_TMP/sentinel"
}

fb_clipboard_replaced() {
  fb_alive "$FB_PID" || return 1
  fb_clipboard_to "$FB_TMP/clip" && [ -s "$FB_TMP/clip" ] &&
    ! cmp -s "$FB_TMP/clip" "$FB_TMP/sentinel"
}

# fb_read_log FILE: with the log view holding the input focus, selects all
# and copies (keys the bench does not log), then writes the clipboard text
# to FILE.  A marker put on the clipboard first tells a fresh copy from an
# old one.  When no copy comes, FB_READ_FAULT says why.
fb_read_log() {
  local out=$1 ok=0
  FB_READ_FAULT=''
  printf 'focus-bench e2e marker %s' "$(fb_now_us)" >"$FB_TMP/sentinel"
  fb_clipboard_hold "$FB_TMP/sentinel"
  # A copy asked for by an earlier read may still land over the marker.
  if ! fb_wait_until 2000 fb_clipboard_is_sentinel; then
    FB_READ_FAULT="the marker was not on the clipboard within $(fb_bound 2000)"
  else
    fb_key ctrl+a ctrl+c
    if fb_wait_until 3000 fb_clipboard_replaced; then
      cp "$FB_TMP/clip" "$out"
      ok=1
      # The marker's holder ends by itself once the bench owns the clipboard.
      fb_wait_until 1000 fb_ended "$FB_CLIP_PID" || true
    else
      FB_READ_FAULT="ctrl+a ctrl+c put nothing on the clipboard within $(fb_bound 3000)"
    fi
  fi
  fb_stop "$FB_CLIP_PID"
  FB_CLIP_PID=''
  ((ok))
}

fb_log_matches() {
  rm -f "$FB_TMP/log"
  fb_read_log "$FB_TMP/log" && cmp -s "$FB_TMP/log" "$1"
}

# fb_wait_log EXPECTED_FILE MS: reads the log until it is exactly the file's
# text; on a timeout shows both (a long log only as the start of the diff)
# and fails.
fb_wait_log() {
  local expected=$1 ms=$2
  if fb_wait_until "$ms" fb_log_matches "$expected"; then
    return 0
  fi
  fb_running || fb_log "the bench is no longer running"
  fb_log "the log view does not show what it should (waited $(fb_bound "$ms"))"
  if [ ! -f "$FB_TMP/log" ]; then
    fb_log "(nothing could be copied: ${FB_READ_FAULT:-no reason known})"
    : >"$FB_TMP/log"
  elif (($(wc -l <"$expected") + $(wc -l <"$FB_TMP/log") < 80)); then
    fb_log "expected:"
    sed -n 'l' "$expected" >&2
    echo >&2
    fb_log "actual:"
    sed -n 'l' "$FB_TMP/log" >&2
    echo >&2
  fi
  diff -u --label expected --label actual "$expected" "$FB_TMP/log" | head -60 >&2 || true
  fb_fail "log mismatch"
}

# fb_expect LINE...: waits (FB_EXPECT_MS, 10000) until the log is exactly
# these lines.
# fb_expect_more LINE...: the lines expected so far, and these after them.
fb_expect() {
  FB_EXPECTED=("$@")
  fb_write_lines "$FB_TMP/expected" "${FB_EXPECTED[@]}"
  fb_wait_log "$FB_TMP/expected" "${FB_EXPECT_MS:-10000}"
}
fb_expect_more() { fb_expect "${FB_EXPECTED[@]}" "$@"; }

# The log a test expects, built entry by entry as its steps go: FB_LOG_LINES
# holds its lines, FB_ENTRIES the number of its last entry.
fb_log_start() {
  FB_LOG_LINES=("${FB_START_LOG[@]}")
  FB_ENTRIES=${#FB_START_LOG[@]}
}
fb_entry() {  # fb_entry LABEL EVENT
  local line
  FB_ENTRIES=$((FB_ENTRIES + 1))
  # shellcheck disable=SC2059  # the entries' one format
  printf -v line "$FB_ENTRY_FORMAT" "$FB_ENTRIES" "$1" "$2"
  FB_LOG_LINES+=("$line")
}
fb_moves() {  # fb_moves FROM TO...
  while (($# > 1)); do
    fb_entry "$1" 'Kill Input'
    fb_entry "$2" 'Set  Input'
    shift
  done
}

# fb_write_lines FILE LINE...: the lines joined by "\n", no line break
# after the last, as the clipboard has them.
fb_write_lines() {
  local file=$1
  shift
  local IFS=$'\n'
  printf '%s' "$*" >"$file"
}

# fb_wait_exit MS: waits for the bench to end; its exit status goes to
# FB_STATUS.  Status 1 when it is still running after MS milliseconds.
fb_wait_exit() {
  fb_wait_until "$1" fb_ended "$FB_PID" || return 1
  local status=0
  wait "$FB_PID" || status=$?
  FB_STATUS=$status
  FB_PID=''
}

# fb_ends_within MS WHAT: the bench ends within MS ms of WHAT (just done),
# with status 0; else the test fails.
fb_ends_within() {
  local ms=$1 what=$2 sent
  sent=$(fb_now_us)
  fb_wait_exit "$ms" || fb_fail "still running $(fb_bound "$ms") after $what"
  fb_log "ended $((($(fb_now_us) - sent) / 1000)) ms after $what"
  [ "$FB_STATUS" -eq 0 ] || fb_fail "exit status $FB_STATUS after $what, not 0"
}

# fb_escape_ends MS [WHAT]: presses Escape; the bench ends within MS ms,
# with status 0.
fb_escape_ends() {
  fb_key Escape
  fb_ends_within "$1" "${2:-Escape}"
}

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

# The client area's size as the X server has it: WIDTHxHEIGHT.
fb_client_size() {
  local info
  info=$(xwininfo -id "$FB_WIN") || return 1
  printf '%sx%s\n' "$(sed -n 's/^ *Width: *\([0-9]*\)$/\1/p' <<<"$info")" \
    "$(sed -n 's/^ *Height: *\([0-9]*\)$/\1/p' <<<"$info")"
}

# The window with its frame on screen, as "X Y WIDTH HEIGHT": the client
# area widened by the frame extents the window manager publishes.
fb_frame_geometry() {
  local width height extents left right top bottom
  IFS=x read -r width height < <(fb_client_size) || return 1
  extents=$(xprop -id "$FB_WIN" -notype _NET_FRAME_EXTENTS) || return 1
  extents=${extents#*= }
  IFS=', ' read -r left right top bottom <<<"$extents"
  [[ $left$right$top$bottom =~ ^[0-9]+$ ]] || return 1
  printf '%s %s %s %s\n' "$((FB_X0 - left))" "$((FB_Y0 - top))" \
    "$((width + left + right))" "$((height + top + bottom))"
}

# Whether a popup of the bench (a menu, a drop-down list) is on screen: a
# visible override-redirect window of its process besides the dialog.
fb_popup_open() {
  local ids w
  ids=$(xdotool search --onlyvisible --pid "$FB_PID" 2>/dev/null) || return 1
  for w in $ids; do
    [ "$w" = "$FB_WIN" ] && continue
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
  done
  return 1
}
fb_popup_closed() { ! fb_popup_open; }

# fb_escape_closes_popup WHAT: the popup WHAT (just asked for) opens, and
# Escape closes it without ending the run.
fb_escape_closes_popup() {
  fb_wait_until 5000 fb_popup_open || fb_fail "$1 did not open within $(fb_bound 5000)"
  fb_key Escape
  fb_wait_until 5000 fb_popup_closed || fb_fail "Escape did not close $1 within $(fb_bound 5000)"
  fb_running || fb_fail "the Escape that closed $1 ended the run"
}

fb_wm_restarted() { xprop -root _OPENBOX_PID 2>/dev/null | grep -q "= $FB_WM_PID\$" && fb_wm_managing; }

# fb_wm_pass_clicks: restarts openbox without its bindings for presses in
# a window (focus and raise it).  For those it grabs each press and holds
# the pointer until it has let the press through, while xdotool moves the
# pointer by warping it, which nothing holds: chained moves and clicks then
# land out of order, and mousemove --sync polls every 30 ms.  The bench
# takes the focus on a click by itself; the frame's bindings stay.
fb_wm_pass_clicks() {
  sed '/<context name="Client">/,/<\/context>/d' /etc/xdg/openbox/rc.xml >"$FB_TMP/rc.xml"
  fb_stop "$FB_WM_PID"
  openbox --config-file "$FB_TMP/rc.xml" >"$(fb_file openbox.log)" 2>&1 </dev/null &
  FB_WM_PID=$!
  fb_wait_until 10000 fb_wm_restarted || fb_fail "openbox did not come back within $(fb_bound 10000)"
}

fb_free_port() {
  "$FB_PYTHON" -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

fb_rfb_check() {
  "$FB_PYTHON" "$FB_TESTS/platform/rfb.py" "$@"
}

# The scripts/run of SOURCE-DIR, copied into FB_TREE with setup and build
# steps that do nothing: the build under test is BUILD_DIR, already built,
# and a rebuild while other tests run from it would pull binaries from
# under them.
fb_run_tree() {
  FB_TREE=$FB_TMP/tree
  mkdir -p "$FB_TREE/scripts"
  cp "$1/scripts/run" "$FB_TREE/scripts/run"
  printf '#!/bin/sh\nexit 0\n' >"$FB_TREE/scripts/setup"
  cp "$FB_TREE/scripts/setup" "$FB_TREE/scripts/build"
  chmod +x "$FB_TREE/scripts/"*
}

# The trace and the control channel (tests/lib/trace.py):
#   fb_trace_app_start PROGRAM [ARGS...]
#                             fb_app_start with the trace in FB_TRACE and the
#                             control channel at FB_CONTROL
#   fb_control COMMAND...     the answers to the commands, one line each
#   fb_synced N               whether sync answers N or more
#   fb_trace_expect LINE...   waits (FB_EXPECT_MS, 5000) until sync answers
#                             as many entries as there are lines, or the
#                             bench has ended, then the trace's entries
#                             must be these lines (empty
#                             lines, which stand before presses in the log
#                             view, are no entries)
#   fb_trace_expect_more LINE...  the lines expected so far, and these
#   fb_trace_check [--ended]  every record of the trace as the schema says
FB_TRACE=''
FB_CONTROL=''

fb_trace_py() { "$FB_PYTHON" "$FB_TESTS/lib/trace.py" "$@"; }

fb_trace_app_start() {
  FB_TRACE=$FB_TMP/trace.jsonl
  FB_CONTROL=$FB_TMP/control.sock
  fb_keep_log "$FB_TRACE"
  fb_app_start "$@" --trace="$FB_TRACE" --control="$FB_CONTROL"
}

fb_control() { fb_trace_py send "$FB_CONTROL" "$@"; }

fb_synced() {
  local answer
  answer=$(fb_control sync 2>/dev/null) || return 1
  [[ $answer =~ ^ok\ ([0-9]+)$ ]] && ((BASH_REMATCH[1] >= $1))
}

fb_trace_expect() {
  FB_EXPECTED=("$@")
  local lines=() line ms=${FB_EXPECT_MS:-5000}
  for line in "$@"; do
    [ -n "$line" ] && lines+=("$line")
  done
  fb_write_lines "$FB_TMP/expected-trace" "${lines[@]}"
  # Once the bench has ended, its trace is whole.
  if fb_running && ! fb_wait_until "$ms" fb_synced "${#lines[@]}"; then
    fb_log "sync did not answer ${#lines[@]} entries within $ms ms (last: $(fb_control sync 2>&1))"
  fi
  fb_trace_py lines "$FB_TRACE" >"$FB_TMP/trace-lines" || fb_fail "cannot read the trace"
  printf '%s' "$(cat "$FB_TMP/trace-lines")" >"$FB_TMP/trace-lines"
  if ! cmp -s "$FB_TMP/expected-trace" "$FB_TMP/trace-lines"; then
    diff -u --label expected --label trace "$FB_TMP/expected-trace" "$FB_TMP/trace-lines" | head -60 >&2 || true
    fb_fail "the trace's entries are not the log expected"
  fi
}
fb_trace_expect_more() { fb_trace_expect "${FB_EXPECTED[@]}" "$@"; }

fb_trace_check() {
  fb_trace_py check "$FB_TESTS/../docs/trace.schema.json" "$FB_TRACE" "$@" ||
    fb_fail "the trace does not follow docs/trace.schema.json"
}
