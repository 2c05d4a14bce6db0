#!/usr/bin/env bash
# Times Twinfold's duplicate search against fdupes, jdupes and rmlint on one generated tree.
#   bench/dups.sh [--scale S] [--tree DIR] [--keep]
# Builds the headless benchmark program, generates the tree (unless --tree names one that
# exists), reads it once to warm the cache, then runs each program on it and prints wall time
# and peak memory with the ratios to Twinfold's figures.
set -euo pipefail
cd "$(dirname "$0")/.."

scale=1.0
tree=""
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) scale="$2"; shift 2 ;;
    --tree) tree="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

TWINFOLD_BENCH_PEERS=1 bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j8 --target twinfold_dupbench >/dev/null
bench=build/bench/twinfold_dupbench

work=$(mktemp -d)
cleanup() {
  rm -rf "$work/out"
  if [ "$keep" = 0 ] && [ -z "${given_tree:-}" ]; then rm -rf "$work"; fi
}
trap cleanup EXIT
mkdir -p "$work/out"

if [ -n "$tree" ] && [ -d "$tree" ]; then
  given_tree=1
else
  tree="${tree:-$work/tree}"
  echo "Generating the tree in $tree (scale $scale)..."
  python3 bench/gen_dups_tree.py "$tree" --scale "$scale" >/dev/null
fi
echo "Tree: $(find "$tree" -type f | wc -l) files, $(du -sh "$tree" | cut -f1)"
# Warm the cache.
find "$tree" -type f -print0 | xargs -0 cat >/dev/null

# run NAME COMMAND...: prints "NAME seconds kilobytes" and keeps the program's output.
declare -A secs kb
run() {
  local name="$1"; shift
  /usr/bin/time -f '%e %M' -o "$work/out/$name.time" "$@" >"$work/out/$name.stdout" 2>"$work/out/$name.stderr" || true
  read -r s m <"$work/out/$name.time"
  secs[$name]=$s
  kb[$name]=$m
}

run twinfold "$bench" "$tree"
run fdupes fdupes -r "$tree"
run jdupes jdupes -r "$tree"
run rmlint rmlint -o fdupes:"$work/out/rmlint.list" -o summary:/dev/null "$tree"

# groups FILE: the number of blank-line separated sets and of files in them.
groups() {
  awk 'NF { files++; if (!inset) { sets++; inset = 1 } } !NF { inset = 0 } END { printf "%d sets, %d files", sets, files }' "$1"
}

echo
echo "Twinfold: $(cat "$work/out/twinfold.stdout")"
echo "fdupes:   $(groups "$work/out/fdupes.stdout")"
echo "jdupes:   $(groups "$work/out/jdupes.stdout")"
echo "rmlint:   $(groups "$work/out/rmlint.list")"
printf '%-10s %10s %12s %10s %10s\n' program seconds peak_KiB time/tf mem/tf
for p in twinfold fdupes jdupes rmlint; do
  rt=$(awk -v a="${secs[$p]}" -v b="${secs[twinfold]}" 'BEGIN { printf (b > 0 ? "%.2f" : "-"), a / b }')
  rm_=$(awk -v a="${kb[$p]}" -v b="${kb[twinfold]}" 'BEGIN { printf (b > 0 ? "%.2f" : "-"), a / b }')
  printf '%-10s %10s %12s %10s %10s\n' "$p" "${secs[$p]}" "${kb[$p]}" "$rt" "$rm_"
done
