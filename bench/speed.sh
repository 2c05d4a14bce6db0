#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Median wall time, median processor time (user + system) and peak memory of duplicate searches on one tree, warm cache (cold too with
# COLD=1, where the system lets caches be dropped), alternating the commands run by run.
# usage: speed.sh TREE RUNS CMD...   each CMD a quoted command line; the tree is appended to it
set -euo pipefail
tree=$1 runs=$2; shift 2
declare -A times mems cpus
for ((r = 0; r < runs; r++)); do
  for c in "$@"; do
    [ "${COLD:-0}" = 1 ] && { sync; echo 3 > /proc/sys/vm/drop_caches; }
    /usr/bin/time -o /tmp/speed.time.$$ -f '%e %M %U %S' $c "$tree" >/dev/null 2>&1 || true
    out=$(tail -1 /tmp/speed.time.$$)
    read -r wall mem user sys <<<"$out"
    times[$c]+="$wall " mems[$c]+="$mem " cpus[$c]+="$(echo "$user + $sys" | bc -l) "
  done
done
rm -f /tmp/speed.time.$$
for c in "$@"; do
  med=$(tr ' ' '\n' <<<"${times[$c]}" | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  mem=$(tr ' ' '\n' <<<"${mems[$c]}" | grep . | sort -g | tail -1)
  cpu=$(tr ' ' '\n' <<<"${cpus[$c]}" | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  printf '%-44s %6s s wall %6s s cpu %7.1f MiB\n' "$c" "$med" "$cpu" "$(echo "$mem / 1024" | bc -l)"
done
