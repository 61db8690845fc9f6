# shellcheck shell=bash disable=SC2034  # FB_ variables are read by the scripts that source display.sh
# The log a test expects, built entry by entry, and the entries every
# start and every round of clicks make.  Part of tests/lib/display.sh.

# An entry as the log view shows it: the number in four digits (more past
# 9999), the source label, the event.
FB_ENTRY_FORMAT='%04d %s %s'
FB_LOG_LINES=()
FB_ENTRIES=0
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
