#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layers of the source tree. The rule: no file of the engine or of the command line (every
# folder of src/ but src/windows/) includes anything under src/windows/, and no file of the
# engine includes a header of Qt's GUI or widget modules. A folder is one layer: the folders
# under src/windows/ add their sources to twinfold_windows only, src/cli to its own targets,
# every other folder to twinfold_engine only. Within the layers, what each folder may include
# of the program's own headers.
#
#   tests/layout/layering_test.sh SOURCE_DIR
set -euo pipefail
src="$1/src"

# folder: the folders its files may include (besides itself)
rules=(
  "paths:"
  "platform:"
  "run:platform paths"
  "results:platform run paths"
  "cache:platform run"
  "dups:platform run results cache dups/pass"
  "dups/pass:platform run results cache dups"
  "zerolen:platform run results"
  "samename:platform run results dups"
  "cli:platform run results cache dups zerolen samename"
  "windows/common:platform run"
  "windows/tree:paths"
  "windows/targets:platform run windows/common"
  "windows/dups:platform run results dups windows/common windows/tree windows/main"
  "windows/zerolen:platform run results zerolen windows/common windows/main windows/dups"
  "windows/samename:platform run results samename dups windows/common windows/tree windows/main windows/dups windows/zerolen"
  "windows/main:platform run results cache dups zerolen samename windows/common windows/tree windows/targets windows/dups windows/zerolen windows/samename"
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

# No file of the engine or the command line includes anything under src/windows/.
while IFS= read -r file; do
  rel="${file#"$src"/}"
  case "$rel" in windows/*|main.cpp) continue ;; esac
  while IFS= read -r inc; do
    echo "FAIL: src/$rel includes \"$inc\": no engine or command-line file includes anything under src/windows/"
    fail=1
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]\(windows\/[^">]*\)[">].*/\1/p' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# A folder is one layer: the targets its CMakeLists.txt adds sources to.
while IFS= read -r cm; do
  dir="${cm%/CMakeLists.txt}"
  rel="${dir#"$src"/}"
  targets=$(tr '\n' ' ' < "$cm" | { grep -o 'target_sources([A-Za-z_-]*' || true; } | sed 's/target_sources(//' \
              | sort -u | tr '\n' ' ')
  case "$rel" in
    windows/*) want="twinfold_windows " ;;
    cli) want="" ;; # its own library and program
    *) want="twinfold_engine " ;;
  esac
  if [ "$targets" != "$want" ]; then
    echo "FAIL: src/$rel/CMakeLists.txt adds sources to: ${targets:-none}; its layer is ${want:-its own targets}"
    fail=1
  fi
done < <(find "$src" -mindepth 2 -name CMakeLists.txt | sort)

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
      *) echo "FAIL: src/$rel includes \"$inc\": $folder may include only:${allowed[$folder]:-}"; fail=1 ;;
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
