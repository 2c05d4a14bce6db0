#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed program in real windows: installs the build into a temporary prefix, starts it
# on a private X server with a window manager (openbox) and a fixture tree as its only drive,
# checks where the windows open, drives it with real keyboard and mouse input (xdotool) and
# checks the results on disk.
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
watchdog=""

cleanup() {
  [ -n "$watchdog" ] && kill "$watchdog" 2>/dev/null
  xs_stop_app
  xs_stop_server
  if [ "$keep" = 0 ]; then rm -rf "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 1' INT

fail() {
  xs_log "FAIL: $*"
  keep=1
  if [ -n "${DISPLAY:-}" ] && [ -n "$XS_XVFB_PID" ] && xs_screenshot "$tmp/failure.png"; then
    xs_log "screenshot of the screen: $(ls "$tmp"/failure.* 2>/dev/null | head -n 1)"
  fi
  if [ -s "$tmp/program.log" ]; then
    xs_log "program output ($tmp/program.log):"
    sed 's/^/  | /' "$tmp/program.log" >&2
  fi
  xs_log "test folder kept: $tmp"
  exit 1
}

# Every wait below has its own timeout; the watchdog ends the whole test well before ctest's
# limit, so that the program and the X server are still stopped and the screen is kept.
trap 'fail "the test ran over its time limit of 240 s"' TERM
(
  trap 'kill "$nap" 2>/dev/null; exit 0' TERM
  sleep 240 &
  nap=$!
  wait "$nap" && kill -TERM $$
) >/dev/null 2>&1 &
watchdog=$!

for tool in xdotool xwininfo xprop cmake; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done

# ---- the installed program --------------------------------------------------------------------
prefix="$tmp/prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$tmp/install.log" 2>&1 \
  || { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
program="$prefix/bin/twinfold"
[ -x "$program" ] || fail "the install put no program at $program"
[ -f "$prefix/share/applications/twinfold.desktop" ] || fail "the install put no desktop entry"
[ -x "$prefix/bin/twinfold-scan" ] || fail "the install put no twinfold-scan"
for icon in scalable/apps/twinfold.svg 16x16/apps/twinfold.png 48x48/apps/twinfold.png 256x256/apps/twinfold.png; do
  [ -f "$prefix/share/icons/hicolor/$icon" ] || fail "the install put no icon $icon"
done
grep -qx 'Categories=Utility;FileTools;' "$prefix/share/applications/twinfold.desktop" \
  || fail "the desktop entry has not its categories"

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
(cd "$fixture" && find . -type f | LC_ALL=C sort) >"$tmp/fixture-before.txt"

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
xs_start_wm || fail "openbox could not be started (scripts/setup.sh installs it)"

xs_start_app "$program" "$work" "$home" "$fixture" "$tmp/program.log"
main=$(xs_wait_window "Twinfold" 30) || fail "the main window did not appear"
# The window is shown before the default targets are built; give that a moment, since a key
# pressed while the list is rebuilt is taken as a stop.
sleep 1

# ---- a search ---------------------------------------------------------------------------------
xs_keys "$main" alt+s || fail "could not press Start Search"
# The three results windows: the duplicate window opens when its pass starts, the zero-length
# window when its list is complete, the same-name window when its analysis starts.
dup=$(xs_wait_window "Twinfold - Duplicate Files -*" 30) || fail "the duplicate window did not appear"
zero=$(xs_wait_window "Twinfold - Zero Length Files -*" 20) || fail "the zero-length window did not appear"
same=$(xs_wait_window "Twinfold - Same Name Files -*" 20) || fail "the same-name window did not appear"
# The label "Done & Ready" cannot be read from outside; the same-name analysis of five files
# ends at once, and marking is refused (a beep) until the run has ended.
sleep 1.5

# ---- where the windows opened ------------------------------------------------------------------
# Each frame as the window manager has put it: the main window centred on the screen, the
# duplicate window offset from the main window and the same-name window from the zero-length
# window by two thirds of that window's caption and frame (taken to whole twips, 15 to the pixel
# here), the zero-length window 330 twips (22 pixels) from the duplicate window. The duplicate
# window keeps its offset below the main window's top, and its left edge lies that offset to the
# right of the run buttons (240 + 1215 twips, 97 pixels, into the main window's client area), so
# that they stay in sight.
read -r main_x main_y main_w main_h main_ch < <(xs_frame "$main")
read -r dup_x dup_y _ dup_h _ < <(xs_frame "$dup")
read -r zero_x zero_y _ zero_h zero_ch < <(xs_frame "$zero")
read -r same_x same_y _ _ _ < <(xs_frame "$same")
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
read -r main_cx _ _ _ < <(xs_geometry "$main")
xs_log "frames: main $main_x,$main_y ${main_w}x$main_h, duplicates $dup_x,$dup_y, zero-length $zero_x,$zero_y, same-name $same_x,$same_y"
offset() { awk -v o="$1" -v c="$2" 'BEGIN { t = int((o - c) / 1.5 * 15 + 0.5); print int(t / 15 + 0.5) }'; }
main_d=$(offset "$main_h" "$main_ch")
zero_d=$(offset "$zero_h" "$zero_ch")
[ "$main_h" -gt "$main_ch" ] || fail "the main window has no frame: is the window manager running?"
near() { [ $(($1 - $2)) -le 1 ] && [ $(($2 - $1)) -le 1 ]; }
near "$main_x" $(((screen_w - main_w) / 2)) && near "$main_y" $(((screen_h - main_h) / 2)) \
  || fail "the main window's frame is not centred on the screen"
# (Qt may place the client area a pixel off where the X server has it: the left edge is checked
# to a pixel, and never over the buttons.)
[ "$dup_y" = "$((main_y + main_d))" ] && near "$dup_x" "$((main_cx + 97 + main_d))" && [ "$dup_x" -ge "$((main_cx + 97))" ] \
  || fail "the duplicate window is not $main_d pixels right of the run buttons and below the main window's frame"
[ "$zero_x,$zero_y" = "$((dup_x + 22)),$((dup_y + 22))" ] \
  || fail "the zero-length window is not 22 pixels right of and below the duplicate window's frame"
[ "$same_x,$same_y" = "$((zero_x + zero_d)),$((zero_y + zero_d))" ] \
  || fail "the same-name window is not $zero_d pixels right of and below the zero-length window's frame"

# ---- saving a list through the Save dialog ----------------------------------------------------
# save_list WINDOW DIALOG_TITLE TYPED FILE: Save List As (Alt+L), TYPED put in place of the name
# the dialog offers (nothing typed when it is empty: the name offered is taken), Enter; waits
# for the dialog to close and FILE to appear.
save_list() {
  local window=$1 title=$2 typed=$3 file=$4 dialog
  xs_keys "$window" alt+l || fail "could not press Save List As"
  dialog=$(xs_wait_window "$title" 15) || fail "the Save dialog '$title' did not open"
  sleep 0.5
  if [ -n "$typed" ]; then
    xs_keys "$dialog" ctrl+a || fail "could not select the name in the Save dialog"
    xs_type "$dialog" "$typed" || fail "could not type into the Save dialog"
  fi
  sleep 0.3
  xs_keys "$dialog" Return || fail "could not press Enter in the Save dialog"
  xs_wait_gone "$title" 15 || fail "the Save dialog did not close"
  for _ in $(seq 100); do [ -s "$file" ] && return 0; sleep 0.1; done
  fail "no list was written to $file"
}

# ---- marking a duplicate and sending it to the trash ------------------------------------------
# The duplicate tree fills the top of the window from its top-left corner; the first group is
# expanded, so its first file node is the second row. Rows are 14 to 26 pixels high here, so
# y = 27 lies within the second row whatever the font; x a third of the way across lies on
# the path. The double click has the pointer still, as marking requires.
read -r _ _ dup_width _ < <(xs_geometry "$dup")
[ -n "${dup_width:-}" ] || fail "no geometry for the duplicate window"
xs_double_click "$dup" $((dup_width / 3)) 27 || fail "could not double-click in the duplicate window"
sleep 0.5
xs_keys "$dup" alt+d || fail "could not press Delete Selected"
confirm=$(xs_wait_window "Confirm File Delete" 20) \
  || fail "no trash confirmation after Delete Selected (was the file node marked?)"
sleep 0.3
xs_keys "$confirm" alt+y || fail "could not answer the trash confirmation"
xs_wait_gone "Confirm File Delete" 20 || fail "the trash confirmation did not close"
copy_a="$fixture/backup/report-copy.txt"
copy_b="$fixture/docs/report.txt"
for _ in $(seq 100); do { [ -e "$copy_a" ] && [ -e "$copy_b" ]; } || break; sleep 0.1; done
# The window's tree is rebuilt once the shell's operation returns.
sleep 0.5

# The first dialog opens in the home folder (no list saved yet) with the window's name; the
# next one in the folder of that list, where a name typed without an extension gets ".txt".
dup_list="$home/Duplicate Files.txt"
zero_list="$home/zero-list.txt"
same_list="$lists/same-list.txt"
save_list "$dup" "Save List of Duplicate Files" "" "$dup_list"
save_list "$zero" "Save List of Zero Length Files" "zero-list" "$zero_list"
save_list "$same" "Save List of Same Name Files" "$same_list" "$same_list"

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

if [ -e "$copy_a" ] && [ ! -e "$copy_b" ]; then
  marked=$copy_b kept=$copy_a
elif [ ! -e "$copy_a" ] && [ -e "$copy_b" ]; then
  marked=$copy_a kept=$copy_b
else
  fail "expected exactly one of the duplicate pair to be gone; $copy_a and $copy_b: $(ls -d "$copy_a" "$copy_b" 2>&1 | tr '\n' ' ')"
fi
xs_log "the marked file was $marked"
trash="$home/.local/share/Trash"
name=$(basename "$marked")
# The group lists its files in the order of the walk, backup/ before docs/: the second row
# was backup/report-copy.txt.
check "the file of the second row is the one that went" '[ "$marked" = "$copy_a" ]'
check "the other copy is untouched" '[ "$(cat "$kept")" = "the same contents" ]'
check "every other file of the tree is still there" \
  'diff <(grep -vxF "./${marked#"$fixture"/}" "$tmp/fixture-before.txt") \
        <(cd "$fixture" && find . -type f | LC_ALL=C sort) >&2'
check "the marked file is in the trash with its contents" \
  '[ "$(cat "$trash/files/$name" 2>/dev/null)" = "the same contents" ]'
check "the trash holds its .trashinfo with the original path" \
  'grep -qxF "Path=$marked" "$trash/info/$name.trashinfo" && grep -q "^DeletionDate=" "$trash/info/$name.trashinfo"'
check "nothing else went to the trash" '[ "$(ls -A "$trash/files")" = "$name" ]'
check "nothing went astray into the working folder" '[ -z "$(ls -A "$work")" ]'
tab=$'\t'
check "the duplicate list counts and lists the file left" \
  'expect_list "$dup_list" "Twinfold - List Of Duplicate Files (1 duplicates)" "" "" \
     "18 bytes" "$tab$kept" "" "Twinfold - End Of List"'
check "the zero-length list names the empty file" \
  'expect_list "$zero_list" "Twinfold - List Of Zero Length Files (1 file)" "" \
     "$fixture/docs/empty.log" "" "Twinfold - End Of List"'
check "the zero-length file is still there" '[ -e "$fixture/docs/empty.log" ]'
check "the same-name list holds the two notes files" \
  'expect_list "$same_list" "Twinfold - List Of Same Name Files (2 of same name)" "" "" \
     "NOTES.TXT - 2 of same name" "$tab$fixture/docs/notes.txt" "$tab$fixture/old/notes.txt" \
     "" "Twinfold - End Of List"'

# The settings file is written just after the last list (a moment later).
settings="$home/.config/twinfold/twinfold.conf"
remembered() { grep -qxF "1\\Text=$fixture/*.*" "$settings" && grep -qxF "LastFolder=$lists" "$settings"; }
for _ in $(seq 50); do remembered 2>/dev/null && break; sleep 0.1; done
check "the targets and the last list folder went to the private configuration folder" 'remembered'

xs_app_alive || fail "the program ended during the test"
[ "$failures" = 0 ] || fail "$failures check(s) failed"
xs_log "PASS"
