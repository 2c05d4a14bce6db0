#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages: 'cpack -G DEB' from the finished build makes two .debs (into a temporary
# folder), twinfold-scan (the command line) and twinfold (the windows). Each holds exactly what
# its component's install puts under /usr, and between them every file of the whole install;
# each has the project's control fields, a Depends worked out from the shared libraries its
# program links (twinfold-scan without the graphical ones), gzipped manual pages and changelogs
# (gzip -9 -n), a DEP-5 copyright file, the Debian changelog of its revision, hardened and
# stripped programs, and lintian --pedantic finds no error and no warning in either.
#
# Usage: deb_package_test.sh BUILD_DIR SOURCE_DIR VERSION DEB_VERSION
set -uo pipefail

build_dir=${1:?usage: deb_package_test.sh BUILD_DIR SOURCE_DIR VERSION DEB_VERSION}
source_dir=${2:?}
version=${3:?}
deb_version=${4:?}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/twinfold-deb.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for tool in cpack cmake dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian readelf nm gzip; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done

# ---- the packages -------------------------------------------------------------------------------
if ! cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack -G DEB failed" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
made=$(cd "$tmp/out" && ls -- *.deb 2>/dev/null | LC_ALL=C sort | paste -sd' ')
expected_debs="twinfold-scan_${deb_version}_$arch.deb twinfold_${deb_version}_$arch.deb"
[ "$made" = "$expected_debs" ] || { echo "FAIL: cpack made '$made', not '$expected_debs'" >&2; exit 1; }
echo "ok: cpack made $made"
deb_of() { echo "$tmp/out/${1}_${deb_version}_$arch.deb"; }

# ---- their control fields -----------------------------------------------------------------------
# names FIELD_VALUE: the package names of a relation field, one a line.
names() { tr ',|' '\n' <<<"$1" | sed -E 's/^ +//; s/[ (].*$//' | sed '/^$/d'; }
for package in twinfold-scan twinfold; do
  deb=$(deb_of "$package")
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = "$package" ] || fail "$package: the package is called '$(field Package)'"
  [ "$(field Version)" = "$deb_version" ] || fail "$package: the version is '$(field Version)', not $deb_version"
  [ "$(field Section)" = utils ] || fail "$package: the section is '$(field Section)', not utils"
  [ "$(field Priority)" = optional ] || fail "$package: the priority is '$(field Priority)', not optional"
  [ "$(field Architecture)" = "$arch" ] || fail "$package: the architecture is '$(field Architecture)'"
  [[ "$(field Maintainer)" =~ ^[^\<\>]+\ \<[^@\ ]+@[^@\ ]+\.[a-z]+\>$ ]] \
    || fail "$package: the maintainer '$(field Maintainer)' is not 'Name <address>'"
  homepage=$(field Homepage)
  [ -z "$homepage" ] || [[ $homepage == https://* ]] || fail "$package: the home page '$homepage' is not https"
  summary=$(field Description | head -n 1)
  [ -n "$summary" ] && [ ${#summary} -le 80 ] || fail "$package: the summary '$summary' is empty or too long"
  [ "$(field Description | sed 1d | wc -l)" -ge 2 ] || fail "$package: no long description"
  depends=$(field Depends)
  echo "$package: Depends: $depends"
  dep_names=$(names "$depends")
  for lib in libc6 libstdc++6 libqt6core6 libicu72 libsqlite3-0 libxxhash0; do
    grep -qxF "$lib" <<<"$dep_names" || fail "$package: Depends does not name $lib"
  done
  case $package in
    twinfold-scan)
      for lib in libqt6gui6 libqt6widgets6; do
        ! grep -qxF "$lib" <<<"$dep_names" || fail "twinfold-scan depends on $lib, a graphical library"
      done
      [ "$(field Source)" = twinfold ] || fail "twinfold-scan does not name its source twinfold"
      [ "$(names "$(field Suggests)")" = bash-completion ] || fail "twinfold-scan does not suggest bash-completion"
      ;;
    twinfold)
      for lib in libqt6gui6 libqt6widgets6; do
        grep -qxF "$lib" <<<"$dep_names" || fail "twinfold: Depends does not name $lib"
      done
      [ "$(names "$(field Recommends)")" = twinfold-scan ] || fail "twinfold does not recommend twinfold-scan"
      ;;
  esac
done

# ---- their contents against the install --------------------------------------------------------
# What the install rules put under /usr, installed into folders of their own (DESTDIR) and
# listed from there: the build's install_manifest.txt is shared with every other install from
# this build that runs at the same time.
# files_under DIR: the files under DIR, as absolute paths below it, sorted.
files_under() { (cd "$1" && find . ! -type d | sed 's:^\.::' | LC_ALL=C sort); }
install_to() { # install_to DIR [COMPONENT]
  DESTDIR="$1" cmake --install "$build_dir" --prefix /usr ${2:+--component "$2"} >"$tmp/install.log" 2>&1 \
    || { cat "$tmp/install.log" >&2; echo "FAIL: cmake --install ${2:-} failed" >&2; exit 1; }
}
# Where each file belongs: twinfold-scan's and twinfold's own, and what only a package holds
# (the Debian changelog, the lintian overrides) beside what the plain install puts.
declare -A expected=(
  [twinfold-scan]="/usr/bin/twinfold-scan
/usr/share/bash-completion/completions/twinfold-scan
/usr/share/doc/twinfold-scan/changelog.Debian.gz
/usr/share/doc/twinfold-scan/changelog.gz
/usr/share/doc/twinfold-scan/copyright
/usr/share/doc/twinfold-scan/json.md
/usr/share/lintian/overrides/twinfold-scan
/usr/share/man/man1/twinfold-scan.1.gz"
  [twinfold]="/usr/bin/twinfold
/usr/share/applications/twinfold.desktop
/usr/share/doc/twinfold/changelog.Debian.gz
/usr/share/doc/twinfold/changelog.gz
/usr/share/doc/twinfold/copyright
/usr/share/icons/hicolor/128x128/apps/twinfold.png
/usr/share/icons/hicolor/16x16/apps/twinfold.png
/usr/share/icons/hicolor/256x256/apps/twinfold.png
/usr/share/icons/hicolor/32x32/apps/twinfold.png
/usr/share/icons/hicolor/48x48/apps/twinfold.png
/usr/share/icons/hicolor/64x64/apps/twinfold.png
/usr/share/icons/hicolor/scalable/apps/twinfold.svg
/usr/share/lintian/overrides/twinfold
/usr/share/man/man1/twinfold.1.gz
/usr/share/metainfo/io.github.twinfold.Twinfold.metainfo.xml
/usr/share/mime/packages/twinfold.xml")
package_only='^/usr/share/(doc/[^/]+/changelog\.Debian\.gz|lintian/overrides/[^/]+)$'
all_packaged=""
for package in twinfold-scan twinfold; do
  deb=$(deb_of "$package")
  mkdir -p "$tmp/unpacked/$package"
  dpkg-deb -x "$deb" "$tmp/unpacked/$package"
  packaged=$(files_under "$tmp/unpacked/$package")
  all_packaged+="$packaged"$'\n'
  install_to "$tmp/component/$package" "$package"
  installed=$(files_under "$tmp/component/$package")
  if [ "$installed" = "$packaged" ]; then
    echo "ok: $package holds the $(wc -l <<<"$packaged") files its component's install puts under /usr"
  else
    fail "$package and its component's install differ (< installed, > packaged):"$'\n'"$(diff <(echo "$installed") <(echo "$packaged"))"
  fi
  [ "$packaged" = "${expected[$package]}" ] \
    || fail "$package holds other files than it should (< expected, > packaged):"$'\n'"$(diff <(echo "${expected[$package]}") <(echo "$packaged"))"
  echo "$package holds:"
  dpkg-deb -c "$deb" | sed 's/^/  | /'
done
install_to "$tmp/whole"
whole=$(files_under "$tmp/whole")
shared=$(LC_ALL=C sort <<<"$all_packaged" | sed '/^$/d' | uniq -d)
[ -z "$shared" ] || fail "files in both packages: $shared"
packaged_plain=$(LC_ALL=C sort <<<"$all_packaged" | sed '/^$/d' | grep -vE "$package_only")
[ "$whole" = "$packaged_plain" ] \
  || fail "the whole install and the two packages differ (< installed, > packaged):"$'\n'"$(diff <(echo "$whole") <(echo "$packaged_plain"))"
[ "$failures" = 0 ] && echo "ok: every file of the whole install is in one package, and only there"

# ---- gzipped documents ----------------------------------------------------------------------------
# gzip_n FILE: FILE is gzip data that names no file and no time, at the most compression.
gzip_n() {
  gzip -t "$1" 2>/dev/null || { echo "not gzip data"; return; }
  local header
  header=$(od -A n -t u1 -N 10 "$1" | tr -s ' ' | sed 's/^ //')
  read -r _ _ _ flags m1 m2 m3 m4 xfl _ <<<"$header"
  (( (flags & 8) == 0 )) || echo "names a file"
  [ "$m1$m2$m3$m4" = 0000 ] || echo "holds a time"
  [ "$xfl" = 2 ] || echo "is not at the most compression"
}
# same_text PACKAGE PATH SOURCE: the gzipped PATH of PACKAGE is SOURCE compressed with gzip -9 -n.
same_text() {
  local got=$tmp/unpacked/$1$2
  [ -f "$got" ] || { fail "$1 holds no $2"; return; }
  local problems
  problems=$(gzip_n "$got")
  [ -z "$problems" ] || fail "$1: $2 $problems"
  [ -z "$3" ] || cmp -s <(gzip -dc "$got") "$3" || fail "$1: $2 is not $3"
}
same_text twinfold-scan /usr/share/man/man1/twinfold-scan.1.gz "$source_dir/docs/man/twinfold-scan.1"
same_text twinfold /usr/share/man/man1/twinfold.1.gz "$source_dir/docs/man/twinfold.1"
for package in twinfold-scan twinfold; do
  same_text "$package" "/usr/share/doc/$package/changelog.gz" "$source_dir/CHANGELOG.md"
  same_text "$package" "/usr/share/doc/$package/changelog.Debian.gz" ""
  # The Debian changelog's newest entry is this revision, of the source twinfold.
  gzip -dc "$tmp/unpacked/$package/usr/share/doc/$package/changelog.Debian.gz" >"$tmp/changelog.Debian" 2>/dev/null
  parsed=$(dpkg-parsechangelog -l "$tmp/changelog.Debian" 2>&1)
  [ "$(sed -n 's/^Source: //p' <<<"$parsed")" = twinfold ] || fail "$package: the Debian changelog is not of the source twinfold:"$'\n'"$parsed"
  [ "$(sed -n 's/^Version: //p' <<<"$parsed")" = "$deb_version" ] || fail "$package: the Debian changelog's newest entry is not $deb_version"
done
grep -qxE "## $version - [0-9]{4}-[0-9]{2}-[0-9]{2}" "$source_dir/CHANGELOG.md" || fail "CHANGELOG.md has no entry for $version"
[ "$failures" = 0 ] && echo "ok: manual pages and changelogs gzipped -9 -n, from their sources"

# ---- the copyright file (DEP-5) ---------------------------------------------------------------------
for package in twinfold-scan twinfold; do
  copyright=$tmp/unpacked/$package/usr/share/doc/$package/copyright
  [ -f "$copyright" ] || { fail "$package holds no copyright file"; continue; }
  cmp -s "$copyright" "$source_dir/assets/debian/copyright" || fail "$package: the copyright file is not assets/debian/copyright"
done
copyright=$source_dir/assets/debian/copyright
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
  || fail "the copyright file does not begin with the DEP-5 Format line"
grep -qx 'Upstream-Name: Twinfold' "$copyright" || fail "the copyright file names no Upstream-Name"
# Its paragraphs, one a line (fields joined): a Files paragraph covers every file, with a
# copyright, the licence GPL-3+ (DEP-5's name of the SPDX GPL-3.0-or-later every source
# carries, and the metainfo names) and the licence's text, which points at common-licenses.
paragraphs=$(awk 'BEGIN { RS = ""; FS = "\n" } { gsub(/\n/, "\\n"); print }' "$copyright")
files_paragraph=$(grep -E '^Files: \*\\n' <<<"$paragraphs")
[ -n "$files_paragraph" ] || fail "the copyright file has no 'Files: *' paragraph"
grep -qE '\\nCopyright: [0-9]{4}(-[0-9]{4})? [^\\]+' <<<"$files_paragraph" || fail "'Files: *' names no copyright"
grep -qE '\\nLicense: GPL-3\+\\n .+' <<<"$files_paragraph" || fail "'Files: *' is not under GPL-3+ with its text"
grep -q '/usr/share/common-licenses/GPL-3' "$copyright" && [ -f /usr/share/common-licenses/GPL-3 ] \
  || fail "the copyright file does not point at /usr/share/common-licenses/GPL-3"
cmp -s "$source_dir/LICENSE" /usr/share/common-licenses/GPL-3 || fail "LICENSE is not the text of the GPL version 3"
[ "$failures" = 0 ] && echo "ok: DEP-5 copyright files, GPL-3+"

# ---- the programs: hardened, stripped, and they run -------------------------------------------------
for package in twinfold-scan twinfold; do
  program=$tmp/unpacked/$package/usr/bin/$package
  dynamic=$(readelf -dW "$program")
  grep -qE '\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" || fail "$package: the program is not bound at start (-z now)"
  readelf -lW "$program" | grep -q GNU_RELRO || fail "$package: the program has no read-only relocations (-z relro)"
  sections=$(readelf -SW "$program")
  ! grep -qE '\] \.(comment|symtab) ' <<<"$sections" || fail "$package: the program keeps a .comment or .symtab section"
  # Fortified calls: a call whose size the compiler knows goes through its checked form.
  undefined=$(nm -D --undefined-only "$program" | awk '{ print $NF }' | sed 's/@.*//')
  grep -qE '^__[a-z0-9]+_chk$' <<<"$undefined" || fail "$package: the program calls no fortified function (_FORTIFY_SOURCE)"
  grep -qx '__stack_chk_fail' <<<"$undefined" || fail "$package: the program has no stack protector"
done
[ "$("$tmp/unpacked/twinfold-scan/usr/bin/twinfold-scan" --version)" = "twinfold-scan $version" ] \
  || fail "the packaged twinfold-scan does not report version $version"
[ "$failures" = 0 ] && echo "ok: programs bound at start, read-only relocations, fortified, stack-protected, stripped"

# ---- lintian ----------------------------------------------------------------------------------------
# No error and no warning; of the rest, only what is known and why:
#   hardening-no-fortify-functions on twinfold: its calls that have checked forms in lintian's
#   list (read, pread, realpath) take buffers whose size is known only at run time; the checked
#   calls it does make (__memcpy_chk) are not in that list (checked above).
# The overrides the packages carry say why each is overridden (initial-upload-closes-no-bugs:
# never uploaded to Debian, no bug to close).
allowed='^I: twinfold: hardening-no-fortify-functions \[usr/bin/twinfold\]$'
report=$(lintian --pedantic -I --show-overrides "$(deb_of twinfold-scan)" "$(deb_of twinfold)" 2>&1)
status=$?
echo "lintian --pedantic -I --show-overrides:"
sed 's/^/  | /' <<<"$report"
tags=$(grep -E '^[EWIPX]: ' <<<"$report")
unexpected=$(grep -vE "$allowed" <<<"$tags")
[ -z "$unexpected" ] || fail "lintian reports:"$'\n'"$unexpected"
overridden=$(grep -E '^O: ' <<<"$report" | sed -E 's/^O: ([^:]+): ([^ ]+).*$/\1 \2/' | LC_ALL=C sort -u)
[ "$overridden" = $'twinfold initial-upload-closes-no-bugs\ntwinfold-scan initial-upload-closes-no-bugs' ] \
  || fail "lintian overrode other tags than the known one:"$'\n'"$overridden"
[ "$status" = 0 ] || fail "lintian exited with status $status"
[ "$failures" = 0 ] && echo "ok: lintian --pedantic reports no error and no warning"

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
