#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The AppStream metainfo and the desktop entry: both validate cleanly, alone and installed,
# the metainfo launches the installed desktop entry, names the program's version and shows
# the screenshots of docs/screenshots.
#
# Usage: metainfo_test.sh BUILD_DIR METAINFO DESKTOP_ENTRY SCREENSHOT_DIR VERSION
set -uo pipefail

build_dir=${1:?usage: metainfo_test.sh BUILD_DIR METAINFO DESKTOP_ENTRY SCREENSHOT_DIR VERSION}
metainfo=${2:?}
desktop=${3:?}
screenshots=${4:?}
version=${5:?}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/twinfold-metainfo.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for tool in appstreamcli desktop-file-validate xmllint cmake; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done

# clean NAME COMMAND...: the command succeeds and reports no error, warning or info.
clean() {
  local name=$1 out rc
  shift
  out=$("$@" 2>&1)
  rc=$?
  if [ "$rc" != 0 ] || grep -qE '^[EWI]: |error|warning' <<<"$out"; then
    fail "$name (exit status $rc):"$'\n'"$out"
  else
    echo "ok: $name"
  fi
}

clean "appstreamcli validate --no-net accepts the metainfo" appstreamcli validate --no-net "$metainfo"
clean "desktop-file-validate accepts the desktop entry" desktop-file-validate "$desktop"

# ---- what the metainfo says -----------------------------------------------------------------
xpath() { xmllint --xpath "$1" "$metainfo" 2>/dev/null; }
id=$(xpath 'string(/component/id)')
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "the metainfo file is not named after its id '$id'"
[ "$(xpath 'string(/component/project_license)')" = "GPL-3.0-or-later" ] || fail "the project licence is not GPL-3.0-or-later"
[ "$(xpath 'string(/component/releases/release[1]/@version)')" = "$version" ] \
  || fail "the newest release is not $version"
[ "$(xpath 'count(/component/content_rating[@type="oars-1.1"])')" = 1 ] || fail "no OARS content rating"
launchable=$(xpath 'string(/component/launchable[@type="desktop-id"])')
[ "$launchable" = "$(basename "$desktop")" ] || fail "the metainfo launches '$launchable', not $(basename "$desktop")"

# Every screenshot is an https address of a picture of docs/screenshots, and every picture
# there is shown.
shown=$(xpath '/component/screenshots/screenshot/image/text()' | LC_ALL=C sort)
[ -n "$shown" ] || fail "the metainfo shows no screenshot"
while read -r url; do
  [ -z "$url" ] && continue
  [[ $url == https://* ]] || fail "screenshot address '$url' is not https"
  [ -f "$screenshots/$(basename "$url")" ] || fail "screenshot $url has no picture in $screenshots"
done <<<"$shown"
diff <(for u in $shown; do basename "$u"; done | LC_ALL=C sort) \
     <(find "$screenshots" -maxdepth 1 -name '*.png' -printf '%f\n' | LC_ALL=C sort) >&2 \
  || fail "the metainfo's screenshots and the pictures in $screenshots differ"
[ "$failures" = 0 ] && echo "ok: id $id, version $version, launches $launchable, shows $(echo "$shown" | wc -l) screenshots"

# ---- installed --------------------------------------------------------------------------------
prefix="$tmp/prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$tmp/install.log" 2>&1 \
  || { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
[ -f "$prefix/share/metainfo/$id.metainfo.xml" ] || fail "the install put no share/metainfo/$id.metainfo.xml"
[ -f "$prefix/share/applications/$launchable" ] || fail "the install put no share/applications/$launchable"
clean "appstreamcli validate-tree --no-net accepts the installed tree" appstreamcli validate-tree --no-net "$prefix"
clean "desktop-file-validate accepts the installed desktop entry" desktop-file-validate "$prefix/share/applications/$launchable"

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
