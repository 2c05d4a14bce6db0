#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed program in real windows: installs the build into a temporary prefix, starts it
# on a private X server with a fixture tree as its only drive, drives it with real keyboard and
# mouse input (xdotool) and checks the results on disk.
#
# Usage: real_window_test.sh BUILD_DIR
# Exit code 0 passed, 1 failed, 77 skipped (no X server can be started here; with
# TWINFOLD_E2E_REQUIRED=1, as scripts/test.sh sets it in CI, that is a failure instead).
set -uo pipefail

build_dir=${1:?usage: real_window_test.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/xsession.sh
. "$here/xsession.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/twinfold-e2e.XXXXXX")
keep=0

cleanup() {
  xs_stop_app
  xs_stop_server
  if [ "$keep" = 0 ]; then rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  xs_log "FAIL: $*"
  keep=1
  if [ -n "${DISPLAY:-}" ] && [ -n "$XS_XVFB_PID" ] && xs_screenshot "$tmp/failure.png"; then
    xs_log "screenshot of the screen: $(ls "$tmp"/failure.* 2>/dev/null | head -n 1)"
  fi
  xs_log "program output: $tmp/program.log"
  [ -s "$tmp/program.log" ] && sed 's/^/  | /' "$tmp/program.log" >&2
  xs_log "test folder kept: $tmp"
  exit 1
}

for tool in xdotool cmake; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done

# ---- the installed program --------------------------------------------------------------------
prefix="$tmp/prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$tmp/install.log" 2>&1 \
  || { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
program="$prefix/bin/twinfold"
[ -x "$program" ] || fail "the install put no program at $program"
[ -f "$prefix/share/applications/twinfold.desktop" ] || fail "the install put no desktop entry"
[ -f "$prefix/share/icons/hicolor/48x48/apps/twinfold.png" ] || fail "the install put no icons"

# ---- the fixture tree -------------------------------------------------------------------------
# A duplicate pair under different names, one zero-length file, and two files of one name with
# different contents in two folders.
fixture="$tmp/fixture"
mkdir -p "$fixture/docs" "$fixture/backup" "$fixture/old"
printf 'the same contents\n' >"$fixture/docs/report.txt"
printf 'the same contents\n' >"$fixture/backup/report-copy.txt"
: >"$fixture/docs/empty.log"
printf 'first notes\n' >"$fixture/docs/notes.txt"
printf 'older notes, a little longer\n' >"$fixture/old/notes.txt"

home="$tmp/home"
lists="$tmp/lists"
work="$tmp/work"
mkdir -p "$home" "$lists" "$work"

# ---- the X server and the program ---------------------------------------------------------------
if ! xs_start_server "$tmp"; then
  [ -s "$tmp/xvfb.log" ] && sed 's/^/  | /' "$tmp/xvfb.log" >&2
  # CI installs Xvfb (scripts/setup.sh), so there the test must run rather than skip.
  [ "${TWINFOLD_E2E_REQUIRED:-0}" = 1 ] && fail "no X server can be started, and TWINFOLD_E2E_REQUIRED is set"
  xs_log "SKIP: no X server can be started here (Xvfb missing or failing)"
  exit 77
fi
xs_log "X server on $DISPLAY"

xs_start_app "$program" "$work" "$home" "$fixture" "$tmp/program.log"
main=$(xs_wait_window "Twinfold" 30) || fail "the main window did not appear"
# The window is shown before the default targets are built; give that a moment, since a key
# pressed while the list is rebuilt is taken as a stop.
sleep 1

# ---- a search ---------------------------------------------------------------------------------
xs_keys "$main" alt+s || fail "could not press Start Search"
# The three results windows: the duplicate window opens when its pass starts, the zero-length
# window when its list is complete, the same-name window when its analysis starts.
dup=$(xs_wait_window "Twinfold - Duplicate Files" 60) || fail "the duplicate window did not appear"
zero=$(xs_wait_window "Twinfold - Zero Length Files" 60) || fail "the zero-length window did not appear"
same=$(xs_wait_window "Twinfold - Same Name Files" 60) || fail "the same-name window did not appear"
# The label "Done & Ready" cannot be read from outside; the same-name analysis of five files
# ends at once, and marking is refused (a beep) until the run has ended.
sleep 1.5

# ---- saving a list through the Save dialog ----------------------------------------------------
# save_list WINDOW DIALOG_TITLE FILE: Save List As (Alt+L), the file's path typed into the
# dialog's name field, Enter; waits for the dialog to close and the file to appear.
save_list() {
  local window=$1 title=$2 file=$3 dialog
  xs_keys "$window" alt+l || fail "could not press Save List As"
  dialog=$(xs_wait_window "$title" 20) || fail "the Save dialog '$title' did not open"
  sleep 0.5
  xs_type "$dialog" "$file" || fail "could not type into the Save dialog"
  sleep 0.3
  xs_keys "$dialog" Return || fail "could not press Enter in the Save dialog"
  xs_wait_gone "$title" 20 || fail "the Save dialog did not close"
  for _ in $(seq 100); do [ -s "$file" ] && return 0; sleep 0.1; done
  fail "no list was written to $file"
}

save_list "$zero" "Save List of Zero Length Files" "$lists/zero-list.txt"
save_list "$same" "Save List of Same Name Files" "$lists/same-list.txt"

# ---- checks on disk -----------------------------------------------------------------------------
failures=0
check() {
  if eval "$2"; then xs_log "ok: $1"; else xs_log "NOT OK: $1"; failures=$((failures + 1)); fi
}

# in_group_order: the list text with the file lines of each group (lines that begin with a
# tab) sorted, since the order of the files within a group is the analysis's own.
in_group_order() {
  LC_ALL=C awk '
    function flush(  i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && g[j - 1] > g[j]; j--) { t = g[j]; g[j] = g[j - 1]; g[j - 1] = t }
      for (i = 1; i <= n; i++) print g[i]
      n = 0
    }
    /^\t/ { g[++n] = $0; next }
    { flush(); print }
    END { flush() }'
}

# expect_list FILE LINE...: the file holds exactly these lines, each ended by CR LF (the files
# of a group in any order).
expect_list() {
  local file=$1
  shift
  printf '%s\r\n' "$@" >"$file.expected"
  if cmp -s <(in_group_order <"$file") <(in_group_order <"$file.expected"); then return 0; fi
  xs_log "$file differs from what was expected; expected:"
  od -c "$file.expected" >&2
  xs_log "found:"
  od -c "$file" >&2
  return 1
}

check "the zero-length list names the empty file" \
  'expect_list "$lists/zero-list.txt" "Twinfold - List Of Zero Length Files (1 file)" "" \
     "$fixture/docs/empty.log" "" "Twinfold - End Of List"'
check "the zero-length file is still there" '[ -e "$fixture/docs/empty.log" ]'
tab=$'\t'
check "the same-name list holds the two notes files" \
  'expect_list "$lists/same-list.txt" "Twinfold - List Of Same Name Files (2 of same name)" "" "" \
     "NOTES.TXT - 2 of same name" "$tab$fixture/docs/notes.txt" "$tab$fixture/old/notes.txt" \
     "" "Twinfold - End Of List"'

xs_app_alive || fail "the program ended during the test"
[ "$failures" = 0 ] || fail "$failures check(s) failed"
xs_log "PASS"
