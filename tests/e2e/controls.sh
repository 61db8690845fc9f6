#!/usr/bin/env bash
# The test controls as a person uses them on a real display: a round of
# clicks over every control gives the log line for line, read through the
# trace once sync has answered them all, and the first edit field and the
# static show their focus state in colour.
# shellcheck disable=SC2154  # FB_AT_* and FB_LABEL_* come from tests/lib/controls.def
set -euo pipefail
app=${1:?usage: controls.sh PATH-TO-focus-bench}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_session_start
fb_trace_app_start "$app"

# Points of the client area (tests/lib/controls.def): on each control, and
# a point of plain background inside the first edit field (left of its
# centred text) and inside the static (right of its caption).

fb_wait_colour "${FB_AT_sle1_bg[@]}" FFFF99 "the first edit field at start"

fb_click "${FB_AT_sle1[@]}" 1
fb_wait_colour "${FB_AT_sle1_bg[@]}" 00FF00 "the first edit field with the focus"
fb_click "${FB_AT_sle2[@]}" 1
fb_wait_colour "${FB_AT_sle1_bg[@]}" FFFF99 "the first edit field after losing the focus"
fb_click "${FB_AT_push[@]}" 1
fb_wait_colour "${FB_AT_sle1_bg[@]}" 00FF00 "the first edit field after the push button"
fb_click "${FB_AT_stat[@]}" 1
fb_wait_colour "${FB_AT_stat_bg[@]}" 00FF00 "the static with the focus"
fb_wait_colour "${FB_AT_sle1_bg[@]}" FFFF99 "the first edit field after the static took the focus"
fb_click "${FB_AT_combo[@]}" 1
fb_wait_colour "${FB_AT_stat_bg[@]}" FFFFFF "the static after losing the focus"
fb_click "${FB_AT_log[@]}" 1

fb_trace_expect "${FB_START_LOG[@]}" "${FB_CLICK_ROUND_LOG[@]}"

fb_escape_ends 5000
fb_log "PASS"
