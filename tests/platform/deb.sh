#!/usr/bin/env bash
# The Debian package as a person gets it: cpack builds it, apt installs it
# on this machine, the installed /usr/bin/focus-bench opens its window on
# an X display, logs its start entries and ends on Escape with status 0;
# then the package is removed again and takes its files along.  lintian,
# pedantic, finds nothing to say of the package (a tag it should let pass
# belongs in an override, with its reason), and every file the packaged
# README links to is in the package.
set -euo pipefail
build_dir=${1:?usage: deb.sh BUILD-DIR}
# shellcheck source=tests/lib/display.sh
. "$(dirname "$0")/../lib/display.sh"

fb_need_root
fb_require cpack dpkg-deb dpkg-shlibdeps dpkg-query apt-get lintian
installed() { dpkg-query -W -f='${Status}' focus-bench 2>/dev/null | grep -q 'install ok installed'; }
if installed && [ -z "${CI:-}" ]; then
  fb_log "SKIP: a focus-bench package is installed here already; this test would replace and remove it"
  exit 77
fi
fb_session_start

apt=(apt-get -y -q -o DPkg::Lock::Timeout=120)
remove_package() {
  if installed; then
    "${apt[@]}" purge focus-bench >"$FB_TMP/purge.log" 2>&1 ||
      { cat "$FB_TMP/purge.log" >&2; return 1; }
  fi
}
# Removed also when the test fails half-way.
deb_cleanup() {
  local status=$?
  set +e
  fb_stop "$FB_PID"
  FB_PID=''
  remove_package || fb_log "could not remove the focus-bench package"
  (exit "$status")
  fb_cleanup
}
trap deb_cleanup EXIT

pkg=$FB_TMP/pkg
(cd "$build_dir" && cpack -G DEB -B "$pkg") >"$FB_TMP/cpack.log" 2>&1 ||
  { cat "$FB_TMP/cpack.log" >&2; fb_fail "cpack failed"; }
debs=("$pkg"/*.deb)
if [ ! -f "${debs[0]}" ] || [ ${#debs[@]} -ne 1 ]; then
  fb_fail "cpack made no single .deb: ${debs[*]}"
fi
deb=${debs[0]}
fb_log "built ${deb##*/}"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = focus-bench ] || fb_fail "package name is '$(field Package)'"
[[ $(field Maintainer) == "focus-bench maintainers <"*@*">" ]] || fb_fail "maintainer is '$(field Maintainer)'"
[[ $(field Depends) == *libqt6widgets6* ]] || fb_fail "Depends does not name Qt's widgets library: $(field Depends)"
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/focus-bench ./usr/share/applications/focus-bench.desktop \
  ./usr/share/icons/hicolor/scalable/apps/focus-bench.svg \
  ./usr/share/metainfo/io.github.focus_bench.FocusBench.metainfo.xml \
  ./usr/share/man/man1/focus-bench.1.gz ./usr/share/doc/focus-bench/copyright \
  ./usr/share/doc/focus-bench/changelog.gz; do
  grep -q " $f\$" <<<"$contents" || fb_fail "the package lacks $f"
done

# No tag at all, down to the pedantic and informational ones.  lintian ends
# with 1 for the tags --fail-on names, 2 when it could not check the
# package; it warns on standard error when run as root.
# A sanitizer build cannot fortify: AddressSanitizer takes the place of the
# checked string and memory functions.
suppress=()
if grep -q '^FOCUS_BENCH_SANITIZE:BOOL=ON$' "$build_dir/CMakeCache.txt" 2>/dev/null; then
  suppress=(--suppress-tags hardening-no-fortify-functions)
fi
lintian_status=0
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "${suppress[@]}" \
  --tag-display-limit 0 "$deb" >"$FB_TMP/lintian.log" 2>"$FB_TMP/lintian.err" || lintian_status=$?
if ((lintian_status != 0)) || [ -s "$FB_TMP/lintian.log" ]; then
  sed 's/^/    /' "$FB_TMP/lintian.log" "$FB_TMP/lintian.err" >&2
  fb_fail "lintian --pedantic has something to say of ${deb##*/} (status $lintian_status, above)"
fi

# The packaged README's links to files lead to files in the package.
doc=./usr/share/doc/focus-bench
grep -q " $doc/README.md\$" <<<"$contents" || fb_fail "the package lacks $doc/README.md"
dpkg-deb --fsys-tarfile "$deb" | tar -xO "$doc/README.md" >"$FB_TMP/README.md"
links=$(grep -o '\]([^)#]*)' "$FB_TMP/README.md" | sed 's/^](//; s/)$//' | grep -v '^[a-z][a-z+.-]*:' || true)
for link in $links; do
  grep -q " $doc/$link\$" <<<"$contents" || fb_fail "the packaged README links to $link, which is not in the package"
done
fb_log "lintian --pedantic: nothing to say; the README's links: ${links:-none}"

# Only what the machine has already: no recommended extras fetched.
"${apt[@]}" install --no-install-recommends "$deb" >"$FB_TMP/apt.log" 2>&1 ||
  { cat "$FB_TMP/apt.log" >&2; fb_fail "apt-get could not install ${deb##*/}"; }
installed || fb_fail "dpkg does not list focus-bench as installed"

fb_app_start /usr/bin/focus-bench
fb_expect "${FB_START_LOG[@]}"
fb_escape_ends 2000 "Escape to the installed bench"

# The installed manual page is the one man finds.
man -w focus-bench 2>/dev/null | grep -q '^/usr/share/man/man1/focus-bench\.1\.gz$' ||
  fb_fail "man does not find the installed focus-bench(1)"

remove_package || fb_fail "apt-get could not remove focus-bench"
! installed || fb_fail "focus-bench is still installed after the purge"
[ ! -e /usr/bin/focus-bench ] || fb_fail "/usr/bin/focus-bench is left after the purge"
fb_log "PASS"
