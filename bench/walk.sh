#!/usr/bin/env bash
# Times the counting and loading walk over a generated tree of 100,000 files against
# `find DIR -type f -printf '%s %T@\n'` on the same warm tree, and prints the ratio.
# usage: bench/walk.sh [FILES] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-100000}
runs=${2:-5}
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target twinfold-walk-bench >/dev/null
tree=bench/out/tree-$files
if [ ! -d "$tree" ]; then
  echo "generating $files files in $tree"
  python3 bench/gen_tree.py "$tree" "$files"
fi
export QT_QPA_PLATFORM=offscreen
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# warm the cache
find "$tree" -type f -printf '%s %T@\n' >/dev/null
./build/bench/twinfold-walk-bench "$tree" >/dev/null
tf=$(for _ in $(seq "$runs"); do
       s=$(date +%s.%N); ./build/bench/twinfold-walk-bench "$tree" >/dev/null; e=$(date +%s.%N)
       echo "$e - $s" | bc -l; done | median)
fd=$(for _ in $(seq "$runs"); do
       s=$(date +%s.%N); find "$tree" -type f -printf '%s %T@\n' >/dev/null; e=$(date +%s.%N)
       echo "$e - $s" | bc -l; done | median)
./build/bench/twinfold-walk-bench "$tree"
printf 'twinfold count+load: %.3f s   find: %.3f s   ratio: %.2f\n' "$tf" "$fd" "$(echo "$tf / $fd" | bc -l)"
