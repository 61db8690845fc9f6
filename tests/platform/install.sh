#!/usr/bin/env bash
# `cmake --install` into a scratch prefix lays down the program, its desktop
# entry, icon and AppStream metainfo where a desktop looks for them, and
# the validators accept them there: the entry launches the installed
# program with the installed icon, and the metainfo's launchable is that
# entry.  The manual page is installed too, and man reads it without a
# formatting warning, with every section a person looks for, and it agrees
# with --help: the same exit statuses with every cause --help gives, and
# every environment variable --help names.
set -euo pipefail
build_dir=${1:?usage: install.sh BUILD-DIR}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_require cmake desktop-file-validate appstreamcli man "$FB_PYTHON"
fb_scratch_start

root=$FB_TMP/root
prefix=$root/usr
cmake --install "$build_dir" --prefix "$prefix" >"$FB_TMP/install.log" 2>&1 ||
  { cat "$FB_TMP/install.log" >&2; fb_fail "cmake --install failed"; }

bin=$prefix/bin/focus-bench
desktop=$prefix/share/applications/focus-bench.desktop
metainfo=$prefix/share/metainfo/io.github.focus_bench.FocusBench.metainfo.xml
manual=$prefix/share/man/man1/focus-bench.1.gz
for f in "$bin" "$desktop" "$metainfo" "$manual"; do
  [ -f "$f" ] || fb_fail "not installed: ${f#"$root"}"
done
[ -x "$bin" ] || fb_fail "${bin#"$root"} is not executable"
# The modules the program loads on the VNC platform and for --layers on
# Wayland, in the folder of its own it looks in.
for module in focus-bench-vnc.so focus-bench-wayland.so; do
  find "$prefix" -path "*/focus-bench/modules/$module" | grep -q . ||
    fb_fail "not installed: the module $module"
done

desktop-file-validate "$desktop" || fb_fail "desktop-file-validate rejects ${desktop#"$root"}"

entry() { sed -n "s/^$1=//p" "$desktop"; }
exec_line=$(entry Exec)
[ -x "$prefix/bin/${exec_line%% *}" ] || fb_fail "the entry's Exec '$exec_line' is not the installed program"
icon=$prefix/share/icons/hicolor/scalable/apps/$(entry Icon).svg
[ -f "$icon" ] || fb_fail "the entry's icon '$(entry Icon)' is not installed as a scalable app icon"
# A well-formed SVG document that draws something.
"$FB_PYTHON" -c 'import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
sys.exit(root.tag != "{http://www.w3.org/2000/svg}svg" or len(root) == 0)' "$icon" ||
  fb_fail "${icon#"$root"} is not an SVG drawing"

MANWIDTH=80 man --warnings -l "$manual" >"$FB_TMP/man.txt" 2>"$FB_TMP/man.err" ||
  { cat "$FB_TMP/man.err" >&2; fb_fail "man cannot read ${manual#"$root"}"; }
[ ! -s "$FB_TMP/man.err" ] || { cat "$FB_TMP/man.err" >&2; fb_fail "man warns about ${manual#"$root"}"; }
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT 'EXIT STATUS'; do
  grep -q "^$section\$" "$FB_TMP/man.txt" || fb_fail "${manual#"$root"} has no $section section"
done
grep -q -F -- '--help' "$FB_TMP/man.txt" || fb_fail "${manual#"$root"} does not name --help"

# Unbroken lines, so that no word is hyphenated.
MANWIDTH=1000 man -l "$manual" >"$FB_TMP/man.wide" 2>/dev/null
"$bin" --help >"$FB_TMP/help.txt" || fb_fail "${bin#"$root"} --help fails"
"$FB_PYTHON" - "$FB_TMP/help.txt" "$FB_TMP/man.wide" <<'PY' || fb_fail "--help and the manual page disagree (above)"
import re, sys

def words(text):
    return " ".join(text.replace("\u2010", "-").split()).lower().rstrip(".")

help_text = open(sys.argv[1]).read()
manual = open(sys.argv[2]).read()

def section(text, start):
    """The lines after the heading START up to the next heading."""
    lines = text.splitlines()
    begin = next(i for i, line in enumerate(lines) if line.strip() == start) + 1
    end = next((i for i in range(begin, len(lines))
                if lines[i] and not lines[i][0].isspace()), len(lines))
    return lines[begin:end]

# --help: "  STATUS  cause; cause", continued under the causes.
help_statuses = {}
for line in section(help_text, "Exit status:"):
    match = re.match(r"  (\S+)\s+(.*)", line)
    if match and not line.startswith("   "):
        status = match.group(1)
        help_statuses[status] = match.group(2)
    elif line.strip():
        help_statuses[status] += " " + line.strip()
# The manual: the status on a line of its own, its text indented under it.
man_statuses = {}
for line in section(manual, "EXIT STATUS"):
    if re.fullmatch(r" {7}\S+", line):
        status = line.strip()
        man_statuses[status] = ""
    elif line.strip():
        man_statuses[status] += " " + line.strip()

faults = []
if set(help_statuses) != set(man_statuses):
    faults.append(f"exit statuses: --help {sorted(help_statuses)}, manual {sorted(man_statuses)}")
for status, causes in help_statuses.items():
    for cause in causes.split(";"):
        if words(cause) not in words(man_statuses.get(status, "")):
            faults.append(f"status {status}: the manual lacks '{cause.strip()}'")
environment = section(manual, "ENVIRONMENT")
for line in section(help_text, "Environment:"):
    name = line.split()[0] if line.strip() else ""
    if re.fullmatch(r"[A-Z_]+", name) and not any(l.strip() == name for l in environment):
        faults.append(f"the manual's ENVIRONMENT lacks {name}")
for fault in faults:
    print(f"install: {fault}", file=sys.stderr)
sys.exit(1 if faults else 0)
PY

appstreamcli validate --no-net "$metainfo" || fb_fail "appstreamcli rejects ${metainfo#"$root"}"
# The tree as a whole: the metainfo's desktop entry and icon are found.
appstreamcli validate-tree --no-net "$root" || fb_fail "appstreamcli rejects the installed tree"
fb_log "PASS"
