#!/usr/bin/env bash
# `cmake --install` into a scratch prefix lays down the program, its desktop
# entry, icon and AppStream metainfo where a desktop looks for them, and
# the validators accept them there: the entry launches the installed
# program with the installed icon, and the metainfo's launchable is that
# entry.  The manual page is installed too, and man reads it without a
# formatting warning, with every section a person looks for.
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

appstreamcli validate --no-net "$metainfo" || fb_fail "appstreamcli rejects ${metainfo#"$root"}"
# The tree as a whole: the metainfo's desktop entry and icon are found.
appstreamcli validate-tree --no-net "$root" || fb_fail "appstreamcli rejects the installed tree"
fb_log "PASS"
