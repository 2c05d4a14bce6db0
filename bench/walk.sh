#!/usr/bin/env bash
# Times the counting and loading walk, and the zero-length walk and its list, over a tree (a
# generated one of FILES files unless TREE is given), on the walking thread alone and on the
# threads chosen from the machine, against `find DIR -type f -printf '%s %T@\n'` and
# `find DIR -type f -empty` on the same warm tree, and prints the medians.
# usage: bench/walk.sh [FILES|TREE] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
arg=${1:-100000}
runs=${2:-5}
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target twinfold-walk-bench >/dev/null
if [ -d "$arg" ]; then
  tree=$arg
else
  tree=bench/out/tree-$arg
  if [ ! -d "$tree" ]; then
    echo "generating $arg files in $tree"
    python3 bench/gen_tree.py "$tree" "$arg"
  fi
fi
export QT_QPA_PLATFORM=offscreen
bench=./build/bench/twinfold-walk-bench
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); echo "$e - $s" | bc -l; }
# warm the cache
find "$tree" -type f -printf '%s %T@\n' >/dev/null
"$bench" "$tree" >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The two settings alternate, so a busy machine weighs on both alike.
for _ in $(seq "$runs"); do
  for w in 1 0; do
    # 1: the walking thread alone; 0: the threads chosen from the machine.
    env TWINFOLD_WALKERS=$w "$bench" "$tree" | awk '{print $6}' >>"$tmp/load$w"
    env TWINFOLD_WALKERS=$w "$bench" -z "$tree" | awk '{print $8, $11}' >"$tmp/z"
    cut -d' ' -f1 "$tmp/z" >>"$tmp/zwalk$w"
    cut -d' ' -f2 "$tmp/z" >>"$tmp/zlist$w"
  done
  seconds find "$tree" -type f -printf '%s %T@\n' >>"$tmp/find"
  seconds find "$tree" -type f -empty >>"$tmp/empty"
done
"$bench" "$tree"
"$bench" -z "$tree"
printf 'count+load walk: %.3f s alone, %.3f s on the chosen threads   find -printf: %.3f s\n' \
  "$(median <"$tmp/load1")" "$(median <"$tmp/load0")" "$(median <"$tmp/find")"
printf 'zero-length walk + list: %.3f + %.3f s alone, %.3f + %.3f s on the chosen threads   find -empty: %.3f s\n' \
  "$(median <"$tmp/zwalk1")" "$(median <"$tmp/zlist1")" "$(median <"$tmp/zwalk0")" \
  "$(median <"$tmp/zlist0")" "$(median <"$tmp/empty")"
