#!/usr/bin/env bash
# Times the three analyses and the windows on trees of very many tiny files.
#
#   bench/million.sh [--sizes "300000 1000000"] [--quick] [--runs N] [--offscreen]
#
# For each size N it makes bench/out/million-N once (bench/gen_shapes.py million: N tiny
# files, 40 % of them empty, the others 1-256 bytes with 10 % copies; half the files bear a
# name that files in other folders bear too; about 100 files a folder) and prints, side by
# side for the sizes, the median wall time and peak resident memory (/usr/bin/time %M) of:
#   find DIR -type f -empty             what the zero-length search is measured against
#   twinfold-scan -z                    the zero-length-only walk
#   twinfold-scan -d, jdupes -r         the duplicate search, and a peer's
#   twinfold-scan                       the full run: all three analyses, the lists written
#   twinfold-scan --json                the same as one JSON document
#   windows -z, windows (full run)      the same runs through the main window and its results
#                                       windows (bench/WindowYieldGapBench.cpp)
# then, per size, the goals (met or not) and the longest time between two yields in each phase
# of a full run and of a -z run, headless (bench/YieldGapBench.cpp) and through the windows.
# The lists go to a file in a temporary folder; the windows run with a private home, so no
# setting of the user's is touched.
#
# The windows run on a private X server (Xvfb, as the real-window test starts it); --offscreen
# runs them with QT_QPA_PLATFORM=offscreen instead (no X server needed, no drawing to a screen).
# Warm cache (the tree is read once before the rounds); --runs rounds (default 3), each running
# every line once in turn. --quick: one size of 100,000 files and 1 round, about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

sizes="300000 1000000"
runs=3
platform=xcb
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2"; shift 2 ;;
    --quick) sizes="100000"; runs=1; shift ;;
    --runs) runs="$2"; shift 2 ;;
    --offscreen) platform=offscreen; shift ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "million.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

TWINFOLD_BENCH_PEERS=1 bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j6 --target twinfold-scan twinfold-yield-gaps twinfold-window-yield-gaps >/dev/null

args=()
for n in $sizes; do
  dir="$root/bench/out/million-$n"
  if [ ! -d "$dir" ]; then
    echo "making $dir" >&2
    python3 bench/gen_shapes.py million "$dir" --files "$n"
  fi
  args+=("$n files=$dir")
done

if [ "$platform" = xcb ]; then
  . "$root/tests/e2e/xsession.sh"
  xdir=$(mktemp -d /tmp/tf-million-x.XXXXXX)
  trap 'xs_stop_server; rm -rf "$xdir"' EXIT
  if ! xs_start_server "$xdir"; then
    echo "million.sh: no X server could be started; run with --offscreen" >&2
    exit 1
  fi
fi

python3 bench/million.py --scan "$root/build/src/cli/twinfold-scan" \
  --yield-bench "$root/build/bench/twinfold-yield-gaps" \
  --window-bench "$root/build/bench/twinfold-window-yield-gaps" \
  --platform "$platform" --runs "$runs" "${args[@]}"
