# shellcheck shell=bash disable=SC2034  # FB_ variables are read by the scripts that source display.sh
# The log view read back through the clipboard, and waited for until it
# holds what a test expects.  Part of tests/lib/display.sh.

FB_CLIP_PID=''
FB_READ_FAULT=''
FB_EXPECTED=()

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
