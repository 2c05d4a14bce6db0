#!/usr/bin/env bash
# Times `twinfold-scan -d` against jdupes, fdupes, rmlint, rdfind and duff on trees of several
# shapes, warm and cold, next to the lower bound a perfect finder could reach, and checks that
# every program finds the tree's duplicate sets.
#
#   bench/peers.sh [--quick] [--trees LIST] [--runs N] [--cold-runs N] [--no-cold] [--large]
#   bench/peers.sh --cache [--trees LIST] [--runs N] [--cold-runs N] [--no-cold]
#
# --cache: the first and the second run over an unchanged tree (default small,usr), warm and
# cold: twinfold-scan -d with its fingerprint cache (a cache folder of its own, emptied before
# each first run) and without it (--no-cache), rmlint with its --xattr cache (the attributes
# cleared before each first run with --xattr-clear) and the peers that keep nothing between runs
# (jdupes, fdupes, rdfind, duff: their second run is a run like the first). The medians of the
# rounds are printed as one table; nothing else is run. Twinfold's two runs come one after the
# other: rmlint's attributes change the files' change time, which makes every file new to the
# fingerprint cache.
#
# Trees (LIST is a comma list of these names; default all, --quick: small,tiny,large,run,gen10k
# at small sizes). Each is made once under bench/out and kept:
#   small    100,000 files of 0-64 KiB, 10 % copies                  (gen_shapes.py small)
#   tiny     100,000 files of 1-256 bytes, 10 % copies               (gen_shapes.py tiny)
#   large    40 files of 10-50 MB in pairs that differ only in the first or the last byte, no
#            duplicates; --large: 100-500 MB (about 12 GB of disk)   (gen_shapes.py large)
#   run      2,000 files of exactly 1 MiB sharing their first 64 KiB, 50 of them identical
#   usr      a copy of /usr/share (cp -a, once)
#   gen10k, gen100k   the mixed trees of bench/gen_tree.py (shared with bench/walk.sh)
# --quick: small and tiny 10,000 files, large 40 files of 1-5 MB, run 200 files (10 identical),
# 3 warm rounds and 1 cold round; it takes a few minutes.
#
# Each round runs every program once in turn (so slow drifts of the machine touch all alike);
# the medians of --runs warm rounds (default 5) and --cold-runs cold rounds (default 3) are
# printed. Warm: the tree is read whole once before the rounds. Cold: the page cache is dropped
# (sync; echo 3 > /proc/sys/vm/drop_caches) before each program; where that is not allowed the
# output says so and only warm runs are made. Wall time is measured around the program, peak
# resident memory by /usr/bin/time (%M). Every program runs in a temporary folder of its own.
#
# The limit is what a perfect finder would need: the time of `find DIR -type f -printf '%s\n'`
# (a walk that learns every size, as every finder must) plus the time to read exactly the bytes
# such a finder must read, measured by twinfold-read-limit reading them (in inode order). Those
# bytes come from bench/limit.py, which reads the tree once (the result is kept in DIR.limit):
# nothing of a file whose size is unique or that is empty; every byte of each file that has a
# copy (equality is only known once every byte is compared); one 4 KiB page of each file that
# has no copy but shares its size (the page where it first differs from all the others of its
# size, which an oracle could read alone). Two names of one file count once. No real finder
# reaches it; "Twinfold / limit" says how far off it is.
#
# The duplicate sets: limit.py's groups are the truth; each program's are compared with them
# modulo hard links (each path stands for its device and inode, a group is the set of distinct
# files it names, groups of fewer than two files are left out), since the programs treat two
# names of one file differently (twinfold-scan lists the file once; fdupes, jdupes and rdfind
# drop the second name; rmlint and duff may list both). What each program counts by default,
# and the options that make them comparable:
#   - zero-length files: twinfold-scan never groups them; jdupes and rdfind leave them out by
#     default; fdupes needs -n; rmlint lists them as "empty files", left out with -T df; duff
#     needs -z.
#   - hidden files and folders: twinfold-scan, fdupes, jdupes and rdfind include them; rmlint
#     needs --hidden, duff -a.
#   - symbolic links: none of the six follow them by default.
#   - output: rdfind writes its results file where -outputname says; duff writes, with -0 -f
#     '%n', each set as its size followed by its names, NUL-separated.
#
# Last, the windows: a full run (all three analyses) through the main window, headless
# (QT_QPA_PLATFORM=offscreen, bench/WindowYieldGapBench.cpp), against `twinfold-scan` (the same
# full run) and `twinfold-scan -d` on the gen100k tree (gen10k with --quick).
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
trees=""
runs=""
cold_runs=""
no_cold=""
large=0
cache=0
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; shift ;;
    --trees) trees="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --cold-runs) cold_runs="$2"; shift 2 ;;
    --no-cold) no_cold="--no-cold"; shift ;;
    --large) large=1; shift ;;
    --cache) cache=1; shift ;;
    -h|--help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "peers.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ $cache = 1 ]; then
  trees=${trees:-small,usr}
  runs=${runs:-3}
  cold_runs=${cold_runs:-1}
fi
if [ $quick = 1 ]; then
  trees=${trees:-small,tiny,large,run,gen10k}
  runs=${runs:-3}
  cold_runs=${cold_runs:-1}
  many=10000
else
  trees=${trees:-small,tiny,large,run,usr,gen10k,gen100k}
  runs=${runs:-5}
  cold_runs=${cold_runs:-3}
  many=100000
fi

TWINFOLD_BENCH_PEERS=1 bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j6 --target twinfold-scan twinfold-read-limit twinfold-window-yield-gaps >/dev/null
out="$PWD/bench/out"
mkdir -p "$out"

# make NAME COMMAND...: the tree bench/out/NAME, made by COMMAND (given the path) if missing.
make_tree() {
  local name=$1; shift
  local dir="$out/$name"
  if [ ! -d "$dir" ]; then
    echo "making $dir" >&2
    "$@" "$dir"
    rm -rf "$dir.limit"
  fi
  if [ $cache = 0 ] && [ ! -f "$dir.limit/reads" ]; then
    echo "finding what a perfect finder must read in $dir" >&2
    python3 bench/limit.py "$dir" "$dir.limit" >&2
  fi
  echo "$dir"
}
shape() { local s=$1; shift; local dir=${*: -1}; python3 bench/gen_shapes.py "$s" "$dir" "${@:1:$#-1}"; }
gen() { python3 bench/gen_tree.py "$2" "$1"; }
copy_usr() { rm -rf "$1.part"; cp -a /usr/share "$1.part"; mv "$1.part" "$1"; }

args=()
for t in ${trees//,/ }; do
  case "$t" in
    small) d=$(make_tree "small-$many" shape small --files $many) ;;
    tiny) d=$(make_tree "tiny-$many" shape tiny --files $many) ;;
    large)
      if [ $large = 1 ]; then
        need=$((13 * 1024 * 1024)) # KiB
        avail=$(df -Pk "$out" | awk 'NR==2 {print $4}')
        if [ ! -d "$out/large-40x100-500MB" ] && [ "$avail" -lt "$need" ]; then
          echo "peers.sh: --large needs about 13 GB free under $out; $((avail / 1024 / 1024)) GB are" >&2
          exit 1
        fi
        d=$(make_tree large-40x100-500MB shape large --files 40 --lo 100000000 --hi 500000000)
      elif [ $quick = 1 ]; then
        d=$(make_tree large-40x1-5MB shape large --files 40 --lo 1000000 --hi 5000000)
      else
        d=$(make_tree large-40x10-50MB shape large --files 40 --lo 10000000 --hi 50000000)
      fi ;;
    run)
      if [ $quick = 1 ]; then d=$(make_tree run-200 shape run --files 200 --same 10)
      else d=$(make_tree run-2000 shape run --files 2000 --same 50); fi ;;
    usr) d=$(make_tree usr-share copy_usr) ;;
    gen10k) d=$(make_tree tree-10000 gen 10000) ;;
    gen100k) d=$(make_tree tree-100000 gen 100000) ;;
    *) echo "peers.sh: unknown tree $t (small, tiny, large, run, usr, gen10k, gen100k)" >&2; exit 2 ;;
  esac
  args+=("$t=$d")
done

# cache_rows TREE...: the first and second runs of the --cache section.
cache_rows() {
  local scan="$PWD/build/src/cli/twinfold-scan"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  local cold_ok=1
  if [ -n "$no_cold" ] || ! (sync && echo 3 > /proc/sys/vm/drop_caches) 2>/dev/null; then
    cold_ok=0
    [ -n "$no_cold" ] || echo "peers.sh: the page cache cannot be dropped here; warm runs only" >&2
  fi
  # timed MODE CMD...: the wall seconds of CMD (MODE cold: the page cache dropped first).
  timed() {
    local mode=$1; shift
    [ "$mode" = cold ] && { sync; echo 3 > /proc/sys/vm/drop_caches; }
    local t0 t1
    t0=$(date +%s.%N)
    (cd "$tmp/work" && "$@" > "$tmp/work/stdout" 2> "$tmp/work/stderr") || true
    t1=$(date +%s.%N)
    python3 -c "print(f'{$t1 - $t0:.2f}')"
  }
  median() { python3 -c 'import statistics,sys; v=[float(x) for x in sys.argv[1:]]; print(f"{statistics.median(v):.2f}" if v else "-")' "$@"; }
  printf '%-10s %-5s %-28s %8s %8s %7s\n' tree mode program first second ratio
  local t dir mode n r
  for t in "$@"; do
    dir=${t#*=}; t=${t%%=*}
    for mode in warm cold; do
      [ $mode = cold ] && [ $cold_ok = 0 ] && continue
      n=$runs; [ $mode = cold ] && n=$cold_runs
      [ $mode = warm ] && find "$dir" -type f -exec cat {} + > /dev/null 2>&1
      declare -A first=() second=()
      for ((r = 0; r < n; r++)); do
        rm -rf "$tmp/work" "$tmp/xdg"; mkdir -p "$tmp/work"
        first[tw]+=" $(XDG_CACHE_HOME="$tmp/xdg" timed $mode "$scan" -q -d "$dir")"
        second[tw]+=" $(XDG_CACHE_HOME="$tmp/xdg" timed $mode "$scan" -q -d "$dir")"
        first[nc]+=" $(timed $mode "$scan" -q -d --no-cache "$dir")"
        (cd "$tmp/work" && rmlint --xattr-clear -o "fdupes:$tmp/work/clear.list" "$dir" > /dev/null 2>&1) || true
        local rm_args=(rmlint -T df --hidden --xattr -o "fdupes:$tmp/work/rmlint.list" "$dir")
        first[rm]+=" $(timed $mode "${rm_args[@]}")"
        second[rm]+=" $(timed $mode "${rm_args[@]}")"
        (cd "$tmp/work" && rmlint --xattr-clear -o "fdupes:$tmp/work/clear.list" "$dir" > /dev/null 2>&1) || true
        first[jd]+=" $(timed $mode jdupes -r -q "$dir")"
        first[fd]+=" $(timed $mode fdupes -r -q "$dir")"
        first[rd]+=" $(timed $mode rdfind -outputname "$tmp/work/results.txt" "$dir")"
        first[du]+=" $(timed $mode duff -r -0 -f '%n' "$dir")"
      done
      local key name f s
      for key in tw nc rm jd fd rd du; do
        case $key in
          tw) name="twinfold-scan -d (cache)" ;; nc) name="twinfold-scan -d --no-cache" ;;
          rm) name="rmlint --xattr" ;; jd) name=jdupes ;; fd) name=fdupes ;; rd) name=rdfind ;;
          du) name=duff ;;
        esac
        f=$(median ${first[$key]})
        if [ -n "${second[$key]:-}" ]; then s=$(median ${second[$key]}); else s=$f; fi
        printf '%-10s %-5s %-28s %8s %8s %7s\n' "$t" "$mode" "$name" "$f" "$s" \
          "$(python3 -c "print(f'{$s / $f:.2f}' if $f > 0 else '-')")"
      done
      unset first second
    done
  done
}
if [ $cache = 1 ]; then
  cache_rows "${args[@]}"
  exit 0
fi

if [ $quick = 1 ]; then wtree=$(make_tree tree-10000 gen 10000); else wtree=$(make_tree tree-100000 gen 100000); fi

exec python3 bench/peers.py --scan "$PWD/build/src/cli/twinfold-scan" \
  --reader "$PWD/build/bench/twinfold-read-limit" \
  --window-bench "$PWD/build/bench/twinfold-window-yield-gaps" --window-tree "$wtree" \
  --runs "$runs" --cold-runs "$cold_runs" $no_cold "${args[@]}"
