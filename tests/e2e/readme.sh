#!/usr/bin/env bash
# The README's Scripting example, run as written under the window manager
# it names (openbox, its default configuration) on a private X server:
# its commands as the README has them, only on this test's display, and
# their output must be what the README's comments say.
set -euo pipefail
app=${1:?usage: readme.sh PATH-TO-focus-bench}
readme=${2:?usage: readme.sh PATH-TO-focus-bench README}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require socat jq
bindir=$(cd "$(dirname "$app")" && pwd)
fb_session_start

# The example: the indented lines after "On a private X server".
awk '/^On a private X server/{f=1;next} f&&/^    /{print substr($0,5); next} f&&/^`tests/{exit}' \
  "$readme" >"$FB_TMP/example"
[ "$(head -n 1 "$FB_TMP/example")" = 'Xvfb :5 & DISPLAY=:5 openbox &' ] ||
  fb_fail "the README's example does not begin by starting Xvfb and openbox"
# Its X server and openbox are this test's session; the bench it starts is
# this test's to end, should the example not end it.
mkdir "$FB_TMP/run"
{
  echo 'set -e'
  tail -n +2 "$FB_TMP/example" |
    sed -e "s/DISPLAY=:5/DISPLAY=$DISPLAY/" \
      -e 's/^\(DISPLAY=[^ ]* focus-bench .*&\)$/\1 echo $! >bench.pid/'
  echo 'wait'
} >"$FB_TMP/run/example.sh"
grep -q 'bench.pid' "$FB_TMP/run/example.sh" || fb_fail "the example starts no bench"
fb_keep_log "$FB_TMP/run/example.sh"
(cd "$FB_TMP/run" && PATH=$bindir:$PATH timeout "$((20 * FB_SLOWDOWN))" \
  bash example.sh >out 2>err) &
example=$!
fb_wait_until 10000 test -s "$FB_TMP/run/bench.pid" || fb_fail "the example's bench did not start"
fb_own "$(cat "$FB_TMP/run/bench.pid")"
status=0
wait "$example" || status=$?
fb_keep_log "$FB_TMP/run/err"
[ "$status" -eq 0 ] || fb_fail "the example ended with status $status"
# What the comments say it prints, then the answer to quit.
{
  sed -n 's/^# //p' "$FB_TMP/example"
  echo ok
} >"$FB_TMP/expected"
if ! cmp -s "$FB_TMP/expected" "$FB_TMP/run/out"; then
  diff -u --label README --label run "$FB_TMP/expected" "$FB_TMP/run/out" >&2 || true
  fb_fail "the example does not print what the README says"
fi
fb_log "PASS"
