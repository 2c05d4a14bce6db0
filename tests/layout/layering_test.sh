#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layers of the source tree: what each folder under src/ may include of the program's own
# headers, and that no file of the engine (the sources CMake adds to twinfold_engine) includes a
# header of Qt's GUI or widget modules or of the windows' layer.
#
#   tests/layout/layering_test.sh SOURCE_DIR
set -euo pipefail
src="$1/src"

# folder: the folders its files may include (besides itself)
rules=(
  "paths:"
  "platform:"
  "run:platform paths"
  "tree:paths"
  "results:platform run paths"
  "cache:platform run"
  "dups:platform run tree results cache"
  "zerolen:platform run tree results"
  "samename:platform run tree results dups"
  "cli:platform run tree results cache dups zerolen samename"
  "windows/common:platform run"
  "windows/targets:platform run windows/common"
  "windows/dups:platform run tree results dups windows/common windows/main"
  "windows/zerolen:platform run tree results zerolen windows/common windows/main windows/dups"
  "windows/samename:platform run tree results samename dups windows/common windows/main windows/dups windows/zerolen"
  "windows/main:platform run tree results cache dups zerolen samename windows/common windows/targets windows/dups windows/zerolen windows/samename"
)

fail=0
declare -A allowed
for r in "${rules[@]}"; do
  allowed["${r%%:*}"]=" ${r%%:*} ${r#*:} "
done

# Every folder that holds sources has a rule.
while IFS= read -r dir; do
  [ "$dir" = "$src" ] && continue # src/main.cpp
  rel="${dir#"$src"/}"
  if [ -z "${allowed[$rel]+x}" ]; then
    echo "FAIL: src/$rel has no layering rule in this test"
    fail=1
  fi
done < <(find "$src" -mindepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) -printf '%h\n' | sort -u)

# Each include of the program's own headers stays within the folder's rule.
while IFS= read -r file; do
  rel="${file#"$src"/}"
  folder="${rel%/*}"
  [ "$folder" = "$rel" ] && continue # src/main.cpp
  while IFS= read -r inc; do
    target="${inc%/*}"
    [ -d "$src/$target" ] || continue
    case "${allowed[$folder]:- }" in
      *" $target "*) ;;
      *) echo "FAIL: src/$rel includes \"$inc\": $folder may include only:${allowed[$folder]}"; fail=1 ;;
    esac
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# The engine's sources, and the headers beside them, include no GUI or widget header.
engine_files=()
while IFS= read -r cm; do
  dir="${cm%/CMakeLists.txt}"
  for f in $(tr '\n' ' ' < "$cm" | grep -o 'target_sources(twinfold_engine PRIVATE[^)]*)' \
             | sed 's/target_sources(twinfold_engine PRIVATE//; s/)//'); do
    engine_files+=("$dir/$f" "$dir/${f%.cpp}.h")
  done
done < <(find "$src" -name CMakeLists.txt)
widget_headers='QtGui|QtWidgets|QWidget|QApplication|QGuiApplication|QMainWindow|QDialog|QPushButton|QLabel|QLineEdit|QCheckBox|QRadioButton|QTreeView|QTreeWidget|QListWidget|QMessageBox|QFileDialog|QPainter|QPixmap|QImage|QIcon|QScreen|QWindow|QFont|QColor|QCursor|QKeyEvent|QMouseEvent'
for f in "${engine_files[@]}"; do
  [ -f "$f" ] || continue
  if grep -En "^#include <($widget_headers)[>/]" "$f"; then
    echo "FAIL: engine file ${f#"$src"/} includes a GUI or widget header"
    fail=1
  fi
done

[ "$fail" = 0 ] && echo "layering: every include keeps to its layer (${#engine_files[@]} engine files checked)"
exit "$fail"
