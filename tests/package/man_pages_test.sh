#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual pages: both render without a warning, name the program's version, and
# twinfold-scan's page describes exactly the options and exit statuses its --help lists; twinfold's
# page describes exactly the options its --help lists, which it prints without a display.
#
# Usage: man_pages_test.sh TWINFOLD_SCAN MAN_DIR VERSION [TWINFOLD]
set -uo pipefail

scan=${1:?usage: man_pages_test.sh TWINFOLD_SCAN MAN_DIR VERSION}
man_dir=${2:?}
version=${3:?}
twinfold=${4:-}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# words TEXT: the lines of TEXT on one line.
words() { paste -sd' ' <<<"$1"; }

for tool in man groff; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done

# ---- rendering --------------------------------------------------------------------------------
for page in "$man_dir/twinfold.1" "$man_dir/twinfold-scan.1"; do
  name=$(basename "$page" .1)
  [ -f "$page" ] || { fail "no page $page"; continue; }
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $name.1:"$'\n'"$warnings"
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $name.1:"$'\n'"$warnings"
  text=$(MANWIDTH=80 LC_ALL=C man -l "$page" 2>/dev/null | col -bx)
  for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -qx "$heading" <<<"$text" || fail "$name.1 has no section $heading"
  done
  grep -qE "^ +$name +- " <<<"$text" || fail "$name.1 does not begin its NAME section with '$name - '"
  grep -qE "^\.TH [A-Z-]+ 1 .*\"Twinfold $version\"" "$page" || fail "$name.1 does not name Twinfold $version in its .TH line"
  echo "ok: $name.1 renders without warnings"
done

# ---- the options of twinfold-scan ---------------------------------------------------------------
# options_of: the option names (-x, --long) in the text on standard input, one a line.
options_of() {
  grep -oE -- '(^|[][ ",|=(])--?[A-Za-z0-9][A-Za-z0-9-]*' | sed -E 's/^[][ ",|=(]//' | LC_ALL=C sort -u
}

help=$("$scan" --help) || { fail "twinfold-scan --help failed"; help=""; }
# The help's options are the indented lines that begin with a dash, in whatever section of the
# help they stand, up to their description (two blanks or more).
help_options=$(sed -nE 's/^ +(-.*)$/\1/p' <<<"$help" | sed -E 's/  +.*$//' | options_of)
# The page's options are the tags of the .TP paragraphs of its OPTIONS section, with the
# roff escapes for a minus sign and for the fonts taken away.
page_source=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$man_dir/twinfold-scan.1")
page_options=$(awk '/^\.SH / { on = ($2 == "OPTIONS"); next }
                    on && /^\.TP/ { tag = 1; next }
                    on && tag { print; tag = 0 }' <<<"$page_source" | options_of)

[ -n "$help_options" ] || fail "found no options in twinfold-scan --help"
[ -n "$page_options" ] || fail "found no options in the OPTIONS section of twinfold-scan.1"
only_help=$(LC_ALL=C comm -23 <(echo "$help_options") <(echo "$page_options"))
only_page=$(LC_ALL=C comm -13 <(echo "$help_options") <(echo "$page_options"))
[ -z "$only_help" ] || fail "options in twinfold-scan --help that docs/man/twinfold-scan.1 does not describe: $(words "$only_help")"
[ -z "$only_page" ] || fail "options in docs/man/twinfold-scan.1 that twinfold-scan --help does not list: $(words "$only_page")"
[ -z "$only_help$only_page" ] && echo "ok: the page and --help both describe $(words "$help_options")"

# Every option the page describes is accepted by the program (an unknown option is bad usage).
for option in $page_options; do
  case $option in
    -h|--help|-V|--version) continue ;;
  esac
  err=$("$scan" "$option" </dev/null 2>&1 >/dev/null)
  grep -q "unknown option" <<<"$err" && fail "twinfold-scan does not know the option $option of its page"
done

# ---- the exit statuses ------------------------------------------------------------------------
# The help names each status as a number after "Exit status:" or after a comma.
help_statuses=$(awk '/^Exit status:/ { on = 1 } on && /^$/ { exit } on' <<<"$help" | tr '\n' ' ' |
  grep -oE '(:|,) +[0-9]+ ' | grep -oE '[0-9]+' | LC_ALL=C sort -u)
page_statuses=$(awk '/^\.SH / { on = ($0 ~ /EXIT STATUS/); next }
                     on && /^\.TP/ { tag = 1; next }
                     on && tag { print; tag = 0 }' <<<"$page_source" | grep -oE '[0-9]+' | LC_ALL=C sort -u)
[ -n "$help_statuses" ] || fail "found no exit statuses after 'Exit status:' in twinfold-scan --help"
[ "$help_statuses" = "$page_statuses" ] \
  || fail "exit statuses differ: --help lists $(words "$help_statuses"), twinfold-scan.1 $(words "$page_statuses")"
[ "$help_statuses" = "$page_statuses" ] && echo "ok: the page and --help both list the exit statuses $(words "$help_statuses")"

# ---- the options of twinfold --------------------------------------------------------------------
if [ -n "$twinfold" ]; then
  # Without a display: --help and --version are answered before any window is made.
  help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$twinfold" --help)
  status=$?
  [ "$status" = 0 ] || fail "twinfold --help exited with status $status"
  grep -q '^Usage: twinfold ' <<<"$help" || fail "twinfold --help printed no usage line"
  got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$twinfold" --vers)
  [ "$got" = "twinfold $version" ] || fail "twinfold --vers printed '$got' instead of 'twinfold $version'"
  help_options=$(sed -nE 's/^ +(-.*)$/\1/p' <<<"$help" | sed -E 's/  +.*$//' | options_of)
  page_source=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$man_dir/twinfold.1")
  page_options=$(awk '/^\.SH / { on = ($2 == "OPTIONS"); next }
                      on && /^\.TP/ { tag = 1; next }
                      on && tag { print; tag = 0 }' <<<"$page_source" | options_of)
  [ -n "$help_options" ] || fail "found no options in twinfold --help"
  [ "$help_options" = "$page_options" ] \
    || fail "twinfold --help lists $(words "$help_options"), twinfold.1 describes $(words "$page_options")"
  [ "$help_options" = "$page_options" ] && echo "ok: twinfold.1 and twinfold --help both describe $(words "$help_options")"
  err=$(QT_QPA_PLATFORM=offscreen "$twinfold" --no-such-option 2>&1 >/dev/null)
  status=$?
  [ "$status" = 2 ] || fail "twinfold --no-such-option exited with status $status instead of 2"
  grep -q "^twinfold: unknown option '--no-such-option'" <<<"$err" || fail "twinfold --no-such-option said: $err"
fi

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
