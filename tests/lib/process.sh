# shellcheck shell=bash disable=SC2034  # FB_ variables are read by the scripts that source display.sh
# The scratch directory, tools and processes of a test: waits that scale
# with the build, skips for what is missing, the processes a test owns and
# their end, the logs shown when it fails.  Part of tests/lib/display.sh.

FB_SLOWDOWN=${FB_SLOWDOWN:-1}
FB_TMP=''
FB_PIDS=()
FB_LOGS=()
FB_TESTS=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FB_PYTHON=/usr/bin/python3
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

# fb_missing WHAT...: something the test needs is missing: the test is
# skipped (status 77) on a developer's machine and fails in CI.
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
