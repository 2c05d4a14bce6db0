#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: 'cpack -G DEB' from the finished build makes one .deb (into a temporary
# folder) that holds exactly what the install rules install under /usr, with the control
# fields of the project and a Depends worked out from the shared libraries the programs link.
#
# Usage: deb_package_test.sh BUILD_DIR
set -uo pipefail

build_dir=${1:?usage: deb_package_test.sh BUILD_DIR}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/twinfold-deb.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for tool in cpack cmake dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done

# ---- the package ------------------------------------------------------------------------------
if ! cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack -G DEB failed" >&2
  exit 1
fi
debs=("$tmp"/out/*.deb)
if [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: cpack made no single .deb: ${debs[*]}" >&2
  exit 1
fi
deb=${debs[0]}
echo "ok: cpack made $(basename "$deb")"

# ---- its control fields -------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = twinfold ] || fail "the package is called '$(field Package)', not twinfold"
[ "$(field Section)" = utils ] || fail "the section is '$(field Section)', not utils"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "the architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "the package names no maintainer"
[ -n "$(field Description)" ] || fail "the package has no description"
depends=$(field Depends)
echo "Depends: $depends"
[ -n "$depends" ] || fail "Depends is empty"
depends_names=$(tr ',|' '\n' <<<"$depends" | sed -E 's/^ +//; s/[ (].*$//')
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libc6 libstdc++6; do
  grep -qxF "$lib" <<<"$depends_names" || fail "Depends does not name $lib"
done

# ---- its contents against the install -----------------------------------------------------------
# What the install rules put under /usr, installed into a folder of its own (DESTDIR) and
# listed from there: the build's install_manifest.txt is shared with every other install from
# this build that runs at the same time.
DESTDIR="$tmp/root" cmake --install "$build_dir" --prefix /usr >"$tmp/install.log" 2>&1 \
  || { cat "$tmp/install.log" >&2; echo "FAIL: cmake --install failed" >&2; exit 1; }
installed=$(cd "$tmp/root" && find . ! -type d | sed 's:^\.::' | LC_ALL=C sort)
packaged=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's:^\.::' | LC_ALL=C sort)
echo "the package holds:"
dpkg-deb -c "$deb" | sed 's/^/  | /'
if [ "$installed" = "$packaged" ]; then
  echo "ok: the package holds the $(echo "$installed" | wc -l) files the install puts under /usr"
else
  fail "the package and the install differ (< installed, > packaged):"$'\n'"$(diff <(echo "$installed") <(echo "$packaged"))"
fi
# The install rules name files by destination, not build paths: each one is in the package.
for f in /usr/bin/twinfold /usr/bin/twinfold-scan /usr/share/man/man1/twinfold.1 \
         /usr/share/man/man1/twinfold-scan.1 /usr/share/applications/twinfold.desktop \
         /usr/share/bash-completion/completions/twinfold-scan /usr/share/icons/hicolor/scalable/apps/twinfold.svg; do
  grep -qxF "$f" <<<"$packaged" || fail "the package holds no $f"
done
grep -qE '^/usr/share/metainfo/[^/]+\.metainfo\.xml$' <<<"$packaged" || fail "the package holds no metainfo"

# The programs in the package run (stripped, from the package's own tree).
dpkg-deb -x "$deb" "$tmp/unpacked"
[ "$("$tmp/unpacked/usr/bin/twinfold-scan" --version)" = "twinfold-scan $(field Version)" ] \
  || fail "the packaged twinfold-scan does not report version $(field Version)"

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
