#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Times `twinfold-scan --reflink` against `jdupes -B` (both share the storage of copies through
# the kernel's FIDEDUPERANGE) over groups of copies on a copy-on-write loop image, and checks
# that both freed the same space and left every copy sharing all its storage.
#
#   bench/reflink.sh [--groups N] [--copies N] [--size BYTES] [--runs N] [--cold-runs N] [--fs btrfs|xfs]
#
# Defaults: 1,000 groups of 2 files of 64 KiB (a file's bytes are its group's own random bytes,
# each copy written apart, so that nothing is shared before), btrfs, 5 warm rounds and 3 cold
# ones. Each round makes the tree afresh for each program in turn (the order alternating from
# round to round) and times the program from its start to its end: the search (walk, compare)
# and the sharing. Warm: the tree was just written (in the page cache); cold: the page cache is
# dropped first. The free space is read (statvfs, after syncfs) before and after each run; after
# each, `twinfold-scan --reflink --dry-run` must find every copy "already shared".
# Needs root (a loop mount), mkfs.btrfs or mkfs.xfs, jdupes and a built twinfold-scan
# (TWINFOLD_SCAN, else build/src/cli/twinfold-scan). Prints the medians as a Markdown row.
set -euo pipefail

groups=1000 copies=2 size=65536 runs=5 cold_runs=3 fs=btrfs
while [ $# -gt 0 ]; do
  case $1 in
    --groups) groups=$2; shift 2 ;;
    --copies) copies=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cold-runs) cold_runs=$2; shift 2 ;;
    --fs) fs=$2; shift 2 ;;
    *) echo "usage: $0 [--groups N] [--copies N] [--size BYTES] [--runs N] [--cold-runs N] [--fs btrfs|xfs]" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
scan=${TWINFOLD_SCAN:-$here/../build/src/cli/twinfold-scan}
[ "$(id -u)" = 0 ] || { echo "reflink.sh: needs root, for the loop mount" >&2; exit 1; }
for tool in "mkfs.$fs" jdupes python3 "$scan"; do
  command -v "$tool" >/dev/null || { echo "reflink.sh: $tool is missing (scripts/setup.sh with TWINFOLD_BENCH_PEERS=1 installs jdupes)" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/twinfold-reflink.XXXXXX")
mnt=$tmp/mnt
cleanup() { mountpoint -q "$mnt" && umount "$mnt"; rm -rf "$tmp"; }
trap cleanup EXIT
mkdir -p "$mnt"
data=$((groups * copies * size))
image_mb=$(( (data * 2 / 1048576) + 400 ))
truncate -s "${image_mb}M" "$tmp/image"
case $fs in
  btrfs) mkfs.btrfs -q -f "$tmp/image" >/dev/null 2>&1 ;;
  xfs) mkfs.xfs -q -f -m reflink=1 "$tmp/image" ;;
  *) echo "reflink.sh: --fs is btrfs or xfs" >&2; exit 2 ;;
esac
mount -o loop "$tmp/image" "$mnt"
export XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

make_tree() {
  rm -rf "$mnt/tree"
  python3 - "$mnt/tree" "$groups" "$copies" "$size" <<'EOF'
import os, sys
root, groups, copies, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
for g in range(groups):
    folder = os.path.join(root, "%03d" % (g // 100), "g%05d" % g)
    os.makedirs(folder, exist_ok=True)
    data = os.urandom(size)
    for c in range(copies):
        with open(os.path.join(folder, "copy%d" % c), "wb") as f:
            f.write(data)
EOF
  sync
}
free_bytes() { sync -f "$mnt"; stat -f -c '%a %S' "$mnt" | awk '{ print $1 * $2 }'; }
drop_caches() { sync; echo 3 > /proc/sys/vm/drop_caches; }
now() { date +%s.%N; }

run_program() { # NAME
  case $1 in
    twinfold) "$scan" -q --no-cache --reflink "$mnt/tree" >"$tmp/out" 2>"$tmp/err" ;;
    jdupes) jdupes -q -r -B "$mnt/tree" >"$tmp/out" 2>"$tmp/err" ;;
  esac || { echo "reflink.sh: $1 failed (status $?):" >&2; tail -5 "$tmp/err" >&2; exit 1; }
}

declare -A times freed
one_run() { # NAME COLD
  make_tree
  [ "$2" = 1 ] && drop_caches
  local before after start end
  before=$(free_bytes)
  start=$(now)
  run_program "$1"
  end=$(now)
  after=$(free_bytes)
  local shared
  shared=$("$scan" -q --no-cache --reflink --dry-run "$mnt/tree" 2>/dev/null | grep -c '^already shared ' || true)
  if [ "$shared" != $((groups * (copies - 1))) ]; then
    echo "reflink.sh: after $1, $shared copies share their storage instead of $((groups * (copies - 1)))" >&2
    exit 1
  fi
  times[$1.$2]+="$(python3 -c "print($end - $start)") "
  freed[$1.$2]+="$((after - before)) "
}

for ((r = 0; r < runs + cold_runs; r++)); do
  cold=$((r >= runs ? 1 : 0))
  if ((r % 2)); then order="jdupes twinfold"; else order="twinfold jdupes"; fi
  for p in $order; do one_run "$p" "$cold"; done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "$groups groups of $copies files of $size bytes on $fs ($(uname -r)), medians of $runs warm and $cold_runs cold rounds:"
echo
echo "| run | twinfold-scan --reflink | jdupes -B | Twinfold ÷ jdupes | space freed (each) |"
echo "|---|---|---|---|---|"
for cold in 0 1; do
  n=$([ $cold = 0 ] && echo "$runs" || echo "$cold_runs")
  [ "$n" -gt 0 ] || continue
  t=$(median <<<"${times[twinfold.$cold]}")
  j=$(median <<<"${times[jdupes.$cold]}")
  ft=$(median <<<"${freed[twinfold.$cold]}")
  fj=$(median <<<"${freed[jdupes.$cold]}")
  printf '| %s | %.3f s | %.3f s | %.2f | %s MiB / %s MiB |\n' "$([ $cold = 0 ] && echo warm || echo cold)" "$t" "$j" \
    "$(python3 -c "print($t / $j)")" "$(python3 -c "print(round($ft / 1048576, 1))")" "$(python3 -c "print(round($fj / 1048576, 1))")"
done
