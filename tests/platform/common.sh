# shellcheck shell=bash
# What the platform tests share on top of tests/e2e/lib.sh: skipping or
# failing on a missing tool, a free TCP port, a scratch directory for tests
# that need no X server, and more processes of the test's own (a compositor,
# a session bus) that the cleanup ends before lib.sh's.
#
#   pl_require TOOL...         skip (77) outside CI, fail in CI, when one is missing
#   pl_need_root               skip (77) unless root or CI
#   pl_scratch_start           FB_TMP and a private runtime dir, cleaned up on exit
#   pl_own PID                 one more process to end on exit
#   pl_keep_log FILE           one more log to show when the test fails
#   pl_free_port               a TCP port on 127.0.0.1 that nothing listens on
#   pl_rfb_check PORT ARGS...  tests/platform/rfb.py against the port
# PL_PYTHON is Debian's python3, which has the packages apt installed.

# shellcheck source=tests/e2e/lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

PL_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
PL_PYTHON=/usr/bin/python3
PL_PIDS=()
PL_LOGS=()

pl_missing() {
  if [ -n "${CI:-}" ]; then
    fb_fail "missing: $* (scripts/setup installs it)"
  fi
  fb_log "SKIP: missing: $* (scripts/setup installs it)"
  exit 77
}

pl_require() {
  local missing=() t
  for t in "$@"; do
    command -v "$t" >/dev/null 2>&1 || missing+=("$t")
  done
  ((${#missing[@]} == 0)) || pl_missing "${missing[@]}"
}

pl_need_root() {
  if [ "$(id -u)" -ne 0 ] && [ -z "${CI:-}" ]; then
    fb_log "SKIP: needs root (it installs a package on this machine)"
    exit 77
  fi
}

pl_own() { PL_PIDS+=("$1"); }
pl_keep_log() { PL_LOGS+=("$1"); }

# The bench goes first, then the test's own processes, newest first, then
# what lib.sh started.
pl_cleanup() {
  local status=$? i f
  set +e
  fb_stop "$FB_PID"
  FB_PID=''
  for ((i = ${#PL_PIDS[@]} - 1; i >= 0; i--)); do
    fb_stop "${PL_PIDS[i]}"
  done
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    for f in "${PL_LOGS[@]}"; do
      if [ -s "$f" ]; then
        fb_log "---- ${f##*/}"
        sed 's/^/    /' "$f" >&2
      fi
    done
  fi
  (exit "$status")
  fb_cleanup
}

# After fb_session_start: the same cleanup with the test's own processes.
pl_session_start() {
  fb_session_start
  trap pl_cleanup EXIT
}

# For tests without an X server: what fb_session_start sets up, less X.
pl_scratch_start() {
  FB_TMP=$(mktemp -d "${TMPDIR:-/tmp}/focus-bench-platform.XXXXXX")
  trap pl_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP
  mkdir -m 700 "$FB_TMP/runtime" "$FB_TMP/config"
  export XDG_RUNTIME_DIR=$FB_TMP/runtime
  export XDG_CONFIG_HOME=$FB_TMP/config
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$FB_TMP/no-bus
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS
}

pl_free_port() {
  "$PL_PYTHON" -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

pl_rfb_check() {
  "$PL_PYTHON" "$PL_DIR/rfb.py" "$@"
}
