#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The MIME type of saved lists: installed to a prefix (whose MIME database the install brings up
# to date), xdg-mime knows the three lists twinfold-scan writes as text/x-twinfold-list, whatever
# their names, and other text as text/plain; the type is a kind of text/plain, and the desktop
# entry that opens it (with every file given, %F) is its default application.
#
# Usage: mime_type_test.sh BUILD_DIR TWINFOLD_SCAN MIME_XML DESKTOP_ENTRY
set -uo pipefail

build_dir=${1:?usage: mime_type_test.sh BUILD_DIR TWINFOLD_SCAN MIME_XML DESKTOP_ENTRY}
scan=${2:?}
mime_xml=${3:?}
desktop=${4:?}
type=text/x-twinfold-list
tmp=$(mktemp -d "${TMPDIR:-/tmp}/twinfold-mime.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for tool in xdg-mime mimetype update-mime-database xmllint cmake; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done

# ---- the type's description ---------------------------------------------------------------------
xpath() { xmllint --xpath "$1" "$mime_xml" 2>/dev/null; }
ns='*[local-name()="mime-type"]'
[ "$(xpath "string(//$ns/@type)")" = "$type" ] || fail "the MIME description does not describe $type"
[ "$(xpath "string(//$ns/*[local-name()=\"sub-class-of\"]/@type)")" = text/plain ] || fail "$type is not a subclass of text/plain"
[ "$(xpath "string(//$ns//*[local-name()=\"match\"]/@value)")" = "Twinfold - List Of " ] \
  || fail "$type is not known by the lists' first words"
grep -qx "Exec=twinfold %F" "$desktop" || fail "the desktop entry does not open every file given (Exec=twinfold %F)"
grep -qx "MimeType=$type;" "$desktop" || fail "the desktop entry does not name $type"

# ---- installed to a prefix ------------------------------------------------------------------------
prefix=$tmp/prefix
cmake --install "$build_dir" --prefix "$prefix" >"$tmp/install.log" 2>&1 \
  || { cat "$tmp/install.log" >&2; echo "FAIL: cmake --install failed" >&2; exit 1; }
[ -f "$prefix/share/mime/packages/twinfold.xml" ] || fail "the install put no share/mime/packages/twinfold.xml"
[ -f "$prefix/share/mime/mime.cache" ] && [ -f "$prefix/share/mime/${type}.xml" ] \
  || fail "the install did not bring the prefix's MIME database up to date"

# The lists, as twinfold-scan writes them, of a tree with a duplicate, an empty file and a shared
# name; a copy of one without its .txt; and texts that are no list.
tree=$tmp/tree
mkdir -p "$tree/a" "$tree/b" "$tmp/lists"
echo same >"$tree/a/copy.txt"
echo same >"$tree/b/copy.txt"
: >"$tree/a/empty"
"$scan" -q -o "$tmp/lists" "$tree" || fail "twinfold-scan could not write the lists"
cp "$tmp/lists/duplicates.txt" "$tmp/lists/saved-list"
printf 'Things to do\r\n\r\nclean up\r\n' >"$tmp/lists/notes.txt"
printf 'Notes on Twinfold - List Of Duplicate Files\r\n' >"$tmp/lists/mention.txt"

# A desktop-neutral session that sees the prefix first and no user's own types.
in_session() {
  env -i PATH="$PATH" HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" \
      XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_DIRS="$prefix/share:/usr/share" "$@"
}
mkdir -p "$tmp/home"
while read -r name expected; do
  got=$(in_session xdg-mime query filetype "$tmp/lists/$name" 2>&1)
  echo "xdg-mime query filetype $name: $got"
  [ "$got" = "$expected" ] || fail "$name is '$got', not $expected"
done <<EOF
duplicates.txt $type
zero-length.txt $type
same-name.txt $type
saved-list $type
notes.txt text/plain
mention.txt text/plain
EOF
default=$(in_session xdg-mime query default "$type" 2>/dev/null)
[ "$default" = twinfold.desktop ] || fail "the default application of $type is '$default', not twinfold.desktop"

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
