#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The AppStream metainfo and the desktop entry: both validate cleanly (appstreamcli --pedantic,
# with and without its network checks), alone and installed; the metainfo launches the
# installed desktop entry, names the program's version and its release date in CHANGELOG.md,
# the licence, the program and the MIME type of saved lists, and only the addresses the build
# was given: this build's, and a packager's build with a home page, a bug tracker and the
# screenshots of docs/screenshots.
#
# Usage: metainfo_test.sh BUILD_DIR METAINFO DESKTOP_ENTRY SCREENSHOT_DIR VERSION SOURCE_DIR
#                         HOMEPAGE BUGTRACKER SCREENSHOT_URL   (the last three may be empty)
set -uo pipefail

build_dir=${1:?usage: metainfo_test.sh BUILD_DIR METAINFO DESKTOP_ENTRY SCREENSHOT_DIR VERSION SOURCE_DIR HOMEPAGE BUGTRACKER SCREENSHOT_URL}
metainfo=${2:?}
desktop=${3:?}
screenshots=${4:?}
version=${5:?}
source_dir=${6:?}
homepage=${7-}
bugtracker=${8-}
screenshot_url=${9-}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/twinfold-metainfo.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for tool in appstreamcli desktop-file-validate xmllint cmake; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done

# clean NAME COMMAND...: the command succeeds and reports no error, warning or info (pedantic
# notes are shown, not failed).
clean() {
  local name=$1 out rc
  shift
  out=$("$@" 2>&1)
  rc=$?
  if [ "$rc" != 0 ] || grep -qE '^[EWI]: |error|warning' <<<"$out"; then
    fail "$name (exit status $rc):"$'\n'"$out"
  else
    echo "ok: $name"
    grep -E '^P: ' <<<"$out" | sed 's/^/  | /'
  fi
}

clean "appstreamcli validate --pedantic --no-net accepts the metainfo" appstreamcli validate --pedantic --no-net "$metainfo"
# With the network's checks: every address it names is looked at (this build names none unless
# given; a packager's build with addresses is checked without them below).
clean "appstreamcli validate --pedantic accepts the metainfo" appstreamcli validate --pedantic "$metainfo"
clean "desktop-file-validate accepts the desktop entry" desktop-file-validate "$desktop"

# ---- what the metainfo says -----------------------------------------------------------------
# check_metainfo FILE HOMEPAGE BUGTRACKER SCREENSHOT_URL: FILE says what every metainfo says, and
# names exactly the addresses given.
check_metainfo() {
  local file=$1 home=$2 bugs=$3 shots=$4
  xpath() { xmllint --xpath "$1" "$file" 2>/dev/null; }
  id=$(xpath 'string(/component/id)')
  [ "$(basename "$file")" = "$id.metainfo.xml" ] || fail "the metainfo file is not named after its id '$id'"
  [ "$(xpath 'string(/component/project_license)')" = "GPL-3.0-or-later" ] || fail "the project licence is not GPL-3.0-or-later"
  [ "$(xpath 'string(/component/releases/release[1]/@version)')" = "$version" ] \
    || fail "the newest release is not $version"
  released=$(sed -nE "s/^## $version - ([0-9-]+)$/\1/p" "$source_dir/CHANGELOG.md")
  [ -n "$released" ] && [ "$(xpath 'string(/component/releases/release[1]/@date)')" = "$released" ] \
    || fail "the newest release is not dated as CHANGELOG.md dates $version ('$released')"
  [ "$(xpath 'count(/component/content_rating[@type="oars-1.1"])')" = 1 ] || fail "no OARS content rating"
  launchable=$(xpath 'string(/component/launchable[@type="desktop-id"])')
  [ "$launchable" = "$(basename "$desktop")" ] || fail "the metainfo launches '$launchable', not $(basename "$desktop")"
  [ "$(xpath '/component/provides/binary/text()')" = twinfold ] || fail "the metainfo does not provide the program twinfold alone"
  [ "$(xpath '/component/provides/mediatype/text()')" = text/x-twinfold-list ] \
    || fail "the metainfo does not provide the MIME type of saved lists"
  [ "$(xpath 'string(/component/url[@type="homepage"])')" = "$home" ] || fail "the home page is not '$home'"
  [ "$(xpath 'string(/component/url[@type="bugtracker"])')" = "$bugs" ] || fail "the bug tracker is not '$bugs'"
  [ "$(xpath 'count(/component/url)')" = "$(( (${#home} > 0) + (${#bugs} > 0) ))" ] || fail "the metainfo names other addresses"
  shown=$(xpath '/component/screenshots/screenshot/image/text()' | LC_ALL=C sort)
  if [ -z "$shots" ]; then
    [ -z "$shown" ] || fail "the metainfo shows screenshots with no address for them: $shown"
    return
  fi
  # Every screenshot is an https address of a picture of docs/screenshots under the address
  # given, and every picture there is shown.
  [ -n "$shown" ] || fail "the metainfo shows no screenshot"
  while read -r url; do
    [ -z "$url" ] && continue
    [[ $url == https://* ]] || fail "screenshot address '$url' is not https"
    [ "$(dirname "$url")" = "$shots" ] || fail "screenshot address '$url' is not under $shots"
    [ -f "$screenshots/$(basename "$url")" ] || fail "screenshot $url has no picture in $screenshots"
  done <<<"$shown"
  diff <(for u in $shown; do basename "$u"; done | LC_ALL=C sort) \
       <(find "$screenshots" -maxdepth 1 -name '*.png' -printf '%f\n' | LC_ALL=C sort) >&2 \
    || fail "the metainfo's screenshots and the pictures in $screenshots differ"
}
check_metainfo "$metainfo" "$homepage" "$bugtracker" "$screenshot_url"
[ "$failures" = 0 ] && echo "ok: id $id, version $version, launches $launchable, names only the addresses given"

# A packager's build that publishes the project: the same template with addresses.
packaged="$tmp/packager/$(basename "$metainfo")"
mkdir -p "$tmp/packager"
home=https://twinfold.example.org
shots=https://twinfold.example.org/screenshots/$version
cmake -DTWINFOLD_METAINFO_IN="$source_dir/assets/io.github.twinfold.Twinfold.metainfo.xml.in" \
      -DTWINFOLD_METAINFO="$packaged" -DTWINFOLD_APP_ID="$id" -DTWINFOLD_DESKTOP_ID="$launchable" \
      -DPROJECT_VERSION="$version" -DTWINFOLD_RELEASE_DATE="$released" \
      -DTWINFOLD_HOMEPAGE="$home" -DTWINFOLD_BUGTRACKER="$home/bugs" -DTWINFOLD_SCREENSHOT_URL="$shots" \
      -P "$source_dir/cmake/Metainfo.cmake" || fail "cmake/Metainfo.cmake failed"
clean "appstreamcli validate --pedantic --no-net accepts a packager's metainfo with addresses" \
  appstreamcli validate --pedantic --no-net "$packaged"
check_metainfo "$packaged" "$home" "$home/bugs" "$shots"
[ "$failures" = 0 ] && echo "ok: a packager's metainfo names its home page, bug tracker and $(echo "$shown" | wc -l) screenshots"

# ---- installed --------------------------------------------------------------------------------
prefix="$tmp/prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$tmp/install.log" 2>&1 \
  || { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
[ -f "$prefix/share/metainfo/$id.metainfo.xml" ] || fail "the install put no share/metainfo/$id.metainfo.xml"
[ -f "$prefix/share/applications/$launchable" ] || fail "the install put no share/applications/$launchable"
clean "appstreamcli validate-tree --pedantic --no-net accepts the installed tree" appstreamcli validate-tree --pedantic --no-net "$prefix"
clean "desktop-file-validate accepts the installed desktop entry" desktop-file-validate "$prefix/share/applications/$launchable"

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
