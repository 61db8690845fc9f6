#!/usr/bin/env bash
# scripts/run with no display at all: it says on stderr that it serves the
# bench over VNC and where, and a viewer gets the bench on that port.
# The script runs from a copy of scripts/ whose setup and build steps do
# nothing: the build under test is BUILD_DIR, already built, and a rebuild
# while other tests run from it would pull binaries from under them.
set -euo pipefail
source_dir=${1:?usage: run_vnc.sh SOURCE-DIR DIR-OF-focus-bench}
build_dir=${2:?usage: run_vnc.sh SOURCE-DIR DIR-OF-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require "$FB_PYTHON"
fb_scratch_start
[ -x "$build_dir/focus-bench" ] || fb_fail "not built: $build_dir/focus-bench"

fb_run_tree "$source_dir"

port=$(fb_free_port)
stderr=$FB_TMP/run.stderr
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  VNC_PORT="$port" BUILD_DIR="$(cd "$build_dir" && pwd)" \
  "$FB_TREE/scripts/run" >"$FB_TMP/app.log" 2>"$stderr" </dev/null &
FB_PID=$!
fb_keep_log "$stderr"

announced() { grep -q "VNC.*localhost:$port\$" "$stderr"; }
fb_wait_until 10000 announced ||
  fb_fail "scripts/run did not say it serves over VNC at localhost:$port within 10 s"
fb_log "scripts/run said: $(grep VNC "$stderr")"

fb_rfb_check "$port" --size 820x660 --colour 99FF99 --box 0,26,800,600 ||
  fb_fail "no bench for a VNC viewer at localhost:$port"
fb_log "PASS"
