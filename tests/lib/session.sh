# shellcheck shell=bash disable=SC2034  # FB_ variables are read by the scripts that source display.sh
# X sessions and the bench in them: a private Xvfb with openbox, several
# side by side, the bench started and waited for, its window's place and
# size, its popups, and its end.  Part of tests/lib/display.sh.

FB_TITLE='TESTE DE EVENTOS DE FOCO'
FB_SCREEN=${FB_SCREEN:-1024x768x24}
FB_XVFB_PID=''
FB_WM_PID=''
FB_PID=''
FB_WIN=''
FB_X0=''
FB_Y0=''
FB_STATUS=''
# The sessions: the one driven now, every one started, and what each one
# keeps while another is driven (its name, a colon and the variable's).
FB_SESSION=''
FB_SESSION_NAMES=()
FB_SESSION_VARS=(DISPLAY FB_XVFB_PID FB_WM_PID FB_PID FB_WIN FB_X0 FB_Y0 FB_STATUS FB_CLIP_PID)
declare -gA FB_SESSION_STATE=()
# What fb_session_start needs, and the tests after it.
FB_SESSION_TOOLS=(Xvfb openbox xdotool xclip xwininfo xprop import convert cmp diff)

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
