# shellcheck shell=bash disable=SC2034  # FB_ variables are read by the scripts that source display.sh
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
#   fb_layers_scenario NAME ACTION VIEWS RECORD...
#                             with --layers: runs ACTION, then waits
#                             (FB_LAYERS_MS, 5000) until the RECORDs have come
#                             (a RECORD after ! must not come) and the layers
#                             settled on VIEWS (a regular expression)
FB_TRACE=''
FB_CONTROL=''
FB_LAYERS_MS=5000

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

# The layers' records since the scenario began match, and the control
# channel answers the views expected.
fb_layers_settled() {
  fb_trace_py layers-match "$FB_TRACE" "$FB_LAYERS_FROM" "${FB_LAYERS_RECORDS[@]}" || return 1
  FB_LAYERS_ANSWER=$(fb_control layers) && [[ $FB_LAYERS_ANSWER =~ ^$FB_LAYERS_VIEWS$ ]]
}

fb_layers_scenario() {
  local name=$1 action=$2
  FB_LAYERS_VIEWS=$3
  shift 3
  FB_LAYERS_RECORDS=("$@")
  FB_LAYERS_ANSWER=''
  fb_log "scenario: $name"
  FB_LAYERS_FROM=$(fb_trace_py count "$FB_TRACE")
  eval "$action"
  if ! fb_wait_until "$FB_LAYERS_MS" fb_layers_settled; then
    fb_trace_py layers "$FB_TRACE" "$FB_LAYERS_FROM" | sed 's/^/  record: /' >&2
    fb_fail "$name: not the records expected (${FB_LAYERS_RECORDS[*]}), or not the views '$FB_LAYERS_VIEWS' (the last answer: '$FB_LAYERS_ANSWER')"
  fi
}
