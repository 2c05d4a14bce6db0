#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the README's screenshots: runs the installed build on a private X server with a window
# manager (openbox) over a small demonstration tree, drives it with xdotool and captures each
# window with its frame, as the window manager placed it, into docs/screenshots/.
#
# Usage: bash scripts/screenshots.sh [BUILD_DIR [OUT_DIR]]
#   BUILD_DIR defaults to build/ (run scripts/build.sh first), OUT_DIR to docs/screenshots/.
#   QT_SCALE_FACTOR=2 bash scripts/screenshots.sh build /tmp/scale2 renders them at scale 2, to
#   check that nothing is cut there either.
# Needs Xvfb, openbox, xdotool, xprop and ImageMagick's import (scripts/setup.sh installs them).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build_dir=${1:-build}
out=${2:-"$root/docs/screenshots"}
scale=${QT_SCALE_FACTOR:-1}
# px N: N pixels of the design at the scale asked for.
px() { awk -v n="$1" -v s="$scale" 'BEGIN { printf "%d", n * s }'; }
. "$root/tests/e2e/xsession.sh"

for tool in Xvfb openbox xdotool xprop import cmake; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is not installed" >&2; exit 1; }
done

# The demonstration tree has a fixed place so that the paths in the pictures read well.
demo=/tmp/twinfold-demo
if [ -e "$demo" ]; then
  echo "screenshots.sh: $demo exists already (another run?); remove it first" >&2
  exit 1
fi
mkdir -p "$demo"
cleanup() {
  xs_stop_app
  xs_stop_server
  chmod -R u+rwx "$demo" 2>/dev/null
  rm -rf "$demo"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

die() {
  echo "screenshots.sh: $*" >&2
  xs_screenshot "$root/screenshots-failure.png" && echo "screen: $root/screenshots-failure.png" >&2
  exit 1
}

cmake --install "$build_dir" --prefix "$demo/prefix" >/dev/null || die "cmake --install failed"

# ---- the demonstration tree: two "drives" ---------------------------------------------------
data="$demo/data"
home="$demo/home"
mkdir -p "$data/Photos/2023" "$data/Photos/Backup" "$data/Music/Albums" "$data/Projects/site" \
  "$home/Documents/Letters" "$home/Documents/Old" "$home/Downloads" "$home/Projects/site" \
  "$home/Projects/tools"
blob() { head -c "$1" /dev/zero | tr '\0' "$2"; }
blob 48213 a >"$data/Photos/2023/beach.jpg"
cp "$data/Photos/2023/beach.jpg" "$data/Photos/Backup/beach.jpg"
cp "$data/Photos/2023/beach.jpg" "$home/Downloads/IMG_0412.jpg"
blob 3120 b >"$home/Documents/Letters/application.odt"
cp "$home/Documents/Letters/application.odt" "$home/Documents/Old/application (copy).odt"
blob 1288 c >"$data/Music/Albums/playlist.m3u"
cp "$data/Music/Albums/playlist.m3u" "$home/Downloads/playlist.m3u"
printf '# Site\nThe web site.\n' >"$data/Projects/site/README.md"
printf '# Site\nThe web site, new layout.\n' >"$home/Projects/site/README.md"
printf '# Tools\nSmall helpers.\n' >"$home/Projects/tools/README.md"
printf 'call the bank\n' >"$home/Documents/notes.txt"
printf 'old notes\nmore old notes\n' >"$home/Documents/Old/notes.txt"
: >"$home/Downloads/partial.download"
: >"$home/Projects/site/.lock"
: >"$home/Documents/Old/untitled.txt"
: >"$data/Projects/site/empty.css"
touch -d '2023-07-14 09:30' "$data/Photos/2023/beach.jpg"
# A folder the search cannot enter: the main window counts it once the search ends.
mkdir -p "$home/Documents/private"
cp "$home/Documents/notes.txt" "$home/Documents/private/notes.txt"
chmod 000 "$home/Documents/private"
touch -d '2024-02-02 18:05' "$home/Downloads/IMG_0412.jpg"

# ---- the program ------------------------------------------------------------------------------
xs_start_server "$demo" || die "no X server can be started"
xs_start_wm || die "openbox could not be started"
mkdir -p "$demo/work" "$demo/user"
# Root reads every folder: the program runs without the capabilities that pass over modes, so
# the private folder stays closed to it.
program="$demo/prefix/bin/twinfold"
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  printf '#!/bin/sh\nexec setpriv --bounding-set=-dac_override,-dac_read_search "%s" "$@"\n' \
    "$program" >"$demo/twinfold-unprivileged"
  chmod 755 "$demo/twinfold-unprivileged"
  program="$demo/twinfold-unprivileged"
fi
xs_start_app "$program" "$demo/work" "$demo/user" "$data:$home" "$demo/program.log"
main=$(xs_wait_window "Twinfold" 30) || die "the main window did not appear"
sleep 1

# capture ID NAME: activates the window and writes NAME.png: the window with the window
# manager's frame round it.
capture() {
  xs_focus "$1" || die "window $1 does not take the focus"
  sleep 0.5
  import -frame -window "$1" "$out/$2.png" || die "could not capture $2"
  echo "wrote $out/$2.png"
}

mkdir -p "$out"
xs_keys "$main" alt+s || die "could not press Start Search"
dup=$(xs_wait_window "Twinfold - Duplicate Files -*" 60) || die "the duplicate window did not appear"
zero=$(xs_wait_window "Twinfold - Zero Length Files -*" 60) || die "the zero-length window did not appear"
same=$(xs_wait_window "Twinfold - Same Name Files -*" 60) || die "the same-name window did not appear"
sleep 1.5

# Mark the second file of the first group (the third row of the tree; rows are about 18
# pixels high) by a double click.
xs_double_click "$dup" "$(px 200)" "$(px 45)" || die "could not double-click in the duplicate window"
# A click on a file of the same-name window enables Rename.
xs_focus "$same" && xdotool mousemove --window "$same" --sync "$(px 200)" "$(px 27)" click 1
sleep 0.5

capture "$main" main
capture "$dup" duplicates
capture "$zero" zero-length
capture "$same" same-name

# The Smart Delete dialog over the duplicate window; Escape closes it without a change.
xs_keys "$dup" alt+s || die "could not press Smart Delete"
smart=$(xs_wait_window "Twinfold - Smart Delete" 20) || die "the Smart Delete dialog did not open"
sleep 0.5
capture "$smart" smart-delete
xs_keys "$smart" Escape
xs_wait_gone "Twinfold - Smart Delete" 10 || die "the Smart Delete dialog did not close"

# What the search could not read: View List (Alt+V) on the main window; Escape closes it.
xs_keys "$main" alt+v || die "could not press View List"
unread=$(xs_wait_window "Twinfold - Paths Not Read" 20) || die "the list of paths not read did not open"
sleep 0.5
capture "$unread" unreadable
xs_keys "$unread" Escape
xs_wait_gone "Twinfold - Paths Not Read" 10 || die "the list of paths not read did not close"

# The target editor: a double click on the first line of the target list (its top at 2040
# twips, 136 pixels, the line about 13 pixels high) opens it on that line.
xs_double_click "$main" "$(px 200)" "$(px 144)" || die "could not double-click the target list"
sleep 1
capture "$main" editor

# The same target made a reference: "Keep" ticked (Alt+K), then Done (Alt+D) and Select All
# (Alt+A: the edited line is left the only one selected).
xs_keys "$main" alt+k || die "could not tick Keep"
sleep 0.5
capture "$main" editor-keep
xs_keys "$main" alt+d || die "could not press Done"
sleep 1
xs_keys "$main" alt+a || die "could not press Select All"
sleep 0.5

# A second search: the files of the reference target carry the lock. The second file of the
# first group is marked again (the first, of the reference target, cannot be), and the
# right-click menu is opened on it. The menu is a window of its own over the duplicate window, so the picture is cut
# from the screen at the window's frame.
xs_keys "$main" alt+s || die "could not press Start Search again"
# The duplicate window holds the mark made above: the new search asks before it drops it, and
# Yes (Alt+Y, the question has the focus) lets it go.
sleep 1
xdotool key --delay 60 alt+y
sleep 3
xs_wait_window "Twinfold - Same Name Files -*" 60 >/dev/null || die "the second search did not end"
dup=$(xs_wait_window "Twinfold - Duplicate Files -*" 60) || die "the duplicate window did not appear again"
sleep 1
# Wide enough for the caption's counts to be read whole.
read -r _ _ _ dh < <(xs_geometry "$dup")
xdotool windowsize --sync "$dup" "$(px 720)" "$dh" || die "could not widen the duplicate window"
sleep 1
xs_double_click "$dup" "$(px 200)" "$(px 45)" || die "could not double-click in the duplicate window"
sleep 0.5
xs_focus "$dup" || die "the duplicate window does not take the focus"
xdotool mousemove --window "$dup" --sync "$(px 240)" "$(px 45)" click 3
sleep 1
read -r fx fy fw fh _ < <(xs_frame "$dup") || die "no frame for the duplicate window"
import -window root -crop "${fw}x${fh}+${fx}+${fy}" +repage "$out/duplicates-reference.png" \
  || die "could not capture duplicates-reference"
echo "wrote $out/duplicates-reference.png"
xdotool key Escape

# The review tools: the filter box (Ctrl+F) showing the groups under Photos, then two files of
# the first group selected at once (a click, then a Shift-click on the row below).
sleep 0.5
xs_keys "$dup" ctrl+f || die "could not open the filter box"
sleep 0.5
xdotool type --delay 50 "Photos" || die "could not type in the filter box"
sleep 1
xs_focus "$dup" || die "the duplicate window does not take the focus"
row=$(px 18)
xdotool mousemove --window "$dup" --sync "$(px 200)" "$(( $(px 45) + row ))" click 1
sleep 0.3
xdotool keydown shift mousemove --window "$dup" --sync "$(px 200)" "$(( $(px 45) + 2 * row ))" click 1 keyup shift
sleep 1
capture "$dup" duplicates-review
