# shellcheck shell=bash disable=SC2034  # FB_ variables are read by the scripts that source this
# What the end-to-end and platform tests share: focus-bench driven on a
# private X display the way a person would (real XTest pointer and key
# input, the log read back through the clipboard, the screen read back from
# a screenshot), and the scratch directory, tools and processes of a test.
# This file only sources its parts, one concept each, named below.
#
# Source it, then:
# The scratch directory, tools and processes (process.sh):
#   fb_scratch_start          a scratch directory and private runtime, no X
#   fb_require TOOL...        skip (77) outside CI, fail in CI, when one is missing
#   fb_missing WHAT...        the same for something that is not a command
#   fb_need_root              skip (77) unless root or CI
#   fb_own PID                one more process of the test's, ended on exit
#   fb_keep_log FILE          one more log to show when the test fails
#   fb_wait_until MS CMD...   run CMD every 20 ms until it succeeds or MS are over
#   fb_bound MS               MS as the wait's bound says it: "10 s", scaled
#   fb_run_tree SOURCE-DIR    a copy of scripts/run in FB_TREE whose setup and
#                             build steps do nothing
# X sessions and the bench in them (session.sh):
#   fb_session_start [NAME]   private Xvfb + openbox, everything cleaned up on exit;
#                             with a NAME, one more session beside the others
#   fb_use NAME               the named session is the one the calls below drive
#   fb_app_start PROGRAM      start the bench and wait until its window is active
#   fb_wait_exit MS           wait for the bench to end; status in FB_STATUS
#   fb_ends_within MS WHAT    the bench ends within MS ms of WHAT, with status 0
#   fb_escape_ends MS [WHAT]  press Escape; the bench ends within MS ms, status 0
#   fb_client_size            the client area's size: WIDTHxHEIGHT
#   fb_frame_geometry         the window with its frame: X Y WIDTH HEIGHT
#   fb_popup_open             whether a menu or drop-down list of the bench is up
#   fb_escape_closes_popup WHAT  it opens; Escape closes it, the run goes on
#   fb_wm_pass_clicks         openbox without its bindings for clicks in a window
# Real X input (input.sh):
#   fb_click X Y BUTTON       click at a point of the window's client area
#   fb_key KEY...             press keys (xdotool names: Escape, ctrl+a, alt+F4)
#   fb_burst N sync|nosync X1 Y1 X2 Y2 [K]
#                             xdotool arguments in FB_BURST: N clicks, turn about
#                             at the two client points, Escape after the Kth
# The log read back through the clipboard (clipboard.sh):
#   fb_read_log FILE          copy the whole log view into FILE
#   fb_wait_log FILE MS       wait until the log view holds exactly FILE
#   fb_expect LINE...         wait until the log is exactly these lines
#   fb_expect_more LINE...    ... the lines expected so far and these
# The log a test expects (log.sh):
#   fb_log_start              FB_LOG_LINES, the log a test builds, as after the start
#   fb_entry LABEL EVENT      one more entry in it, numbered on (FB_ENTRY_FORMAT)
#   fb_moves FROM TO...       its entries of the focus going from each control
#                             to the next
# The screen (pixels.sh):
#   fb_screenshot FILE        the whole screen as a PNG
#   fb_pixel FILE X Y         colour at a screen point of a PNG, as RRGGBB
#   fb_client_pixel X Y       colour on screen now at a client-area point
#   fb_wait_colour X Y RRGGBB WHAT
#                             wait until a client-area point shows the colour
# VNC (vnc.sh):
#   fb_free_port              a TCP port on 127.0.0.1 that nothing listens on
#   fb_rfb_check PORT ARGS... tests/platform/rfb.py against the port
# The controls as tests/lib/controls.def names them (controls.sh):
#   FB_LABEL_<name>           the label of its entries: "$FB_LABEL_sle1"
#   FB_AT_<name>              a client point on it, (x y): "${FB_AT_sle1[@]}"
# The trace and the control channel (trace.sh, which lists its own).
#
# Times are in milliseconds.  Every wait ends as soon as what it waits for
# holds; its time is only a bound against a hang, and it is scaled by
# FB_SLOWDOWN, the build's slowdown (CTest sets it: 4 in the sanitizer
# build).  Works under set -euo pipefail.  FB_PYTHON is Debian's python3,
# which has the packages apt installed.

FB_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/lib/process.sh
. "$FB_LIB/process.sh"
# shellcheck source=tests/lib/session.sh
. "$FB_LIB/session.sh"
# shellcheck source=tests/lib/input.sh
. "$FB_LIB/input.sh"
# shellcheck source=tests/lib/controls.sh
. "$FB_LIB/controls.sh"
# shellcheck source=tests/lib/clipboard.sh
. "$FB_LIB/clipboard.sh"
# shellcheck source=tests/lib/log.sh
. "$FB_LIB/log.sh"
# shellcheck source=tests/lib/pixels.sh
. "$FB_LIB/pixels.sh"
# shellcheck source=tests/lib/vnc.sh
. "$FB_LIB/vnc.sh"
# shellcheck source=tests/lib/trace.sh
. "$FB_LIB/trace.sh"
# shellcheck source=tests/lib/sway.sh
. "$FB_LIB/sway.sh"
