#!/usr/bin/env bash
# Times `twinfold-scan -d` against `fdupes -r`, `jdupes -r` and `rmlint` on generated trees and
# checks that all four find the same duplicate sets.
#
#   bench/peers.sh [--quick] [--sizes "10000 100000"] [--runs N]
#
# For each size it generates bench/out/tree-SIZE with bench/gen_tree.py (once; the tree is
# kept and shared with bench/walk.sh), reads the whole tree to warm the cache, then runs the
# four programs in turn, N rounds (default 5; --quick: 3 rounds on the 10,000-file tree only).
# It prints the median wall time and the median peak resident memory of each program, their
# ratios to twinfold-scan's, and the peak memory of `twinfold-scan --version` (what Qt and the
# C++ runtime cost before any work). Every program runs in a temporary folder of its own, so
# nothing (rmlint.sh, rmlint.json) is left in the current folder.
#
# What each program counts by default, and the options that make them comparable:
#   - zero-length files: twinfold-scan never groups them; jdupes leaves them out by default;
#     fdupes needs -n; rmlint lists them as "empty files", left out with -T df (duplicates only).
#   - hidden files and folders: twinfold-scan, fdupes and jdupes include them; rmlint needs
#     --hidden.
#   - symbolic links: none of the four follow them by default; the tree has none.
#   - hard links: twinfold-scan lists one file (device and inode) once, under one of its
#     names; fdupes and jdupes treat two names of one file as no duplicates, and rmlint may
#     list them together. So the sets are compared modulo hard links: each path stands for its
#     (device, inode), a group is the set of distinct files it names, groups of fewer than two
#     files are left out, and the four sets of groups must be equal. A difference is printed
#     with the paths of the groups concerned.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes="10000 100000"
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) sizes="10000"; runs=3; shift ;;
    --sizes) sizes="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

TWINFOLD_BENCH_PEERS=1 bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j8 --target twinfold-scan >/dev/null
scan="$PWD/build/src/cli/twinfold-scan"

trees=()
for n in $sizes; do
  tree="$PWD/bench/out/tree-$n"
  if [ ! -d "$tree" ]; then
    echo "generating $n files in $tree"
    mkdir -p bench/out
    python3 bench/gen_tree.py "$tree" "$n"
  fi
  trees+=("$tree")
done

python3 - "$scan" "$runs" "${trees[@]}" <<'PY'
import os, re, shutil, statistics, subprocess, sys, tempfile, time

scan, runs, trees = sys.argv[1], int(sys.argv[2]), sys.argv[3:]

def commands(tree, out):
    return {
        "twinfold-scan": [scan, "-d", "-q", tree],
        "fdupes": ["fdupes", "-r", "-n", "-q", tree],
        "jdupes": ["jdupes", "-r", "-q", tree],
        "rmlint": ["rmlint", "-T", "df", "--hidden", "-o", "fdupes:" + os.path.join(out, "rmlint.list"),
                   "-o", "summary:/dev/null", tree],
    }

def run(cmd, cwd, stdout_path):
    """Runs cmd under /usr/bin/time; gives (wall seconds, peak resident KiB)."""
    # Peak memory comes from /usr/bin/time (%M): the rusage of a child forked from this Python
    # process would count Python's own pages from before the exec.
    tfile = os.path.join(cwd, ".time")
    with open(stdout_path, "wb") as so, open(os.devnull, "wb") as se:
        t0 = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", tfile] + cmd, cwd=cwd, stdout=so, stderr=se)
        t1 = time.perf_counter()
    if p.returncode not in (0, 1):  # fdupes/jdupes/rmlint may give 1 when they find something
        sys.exit("%s failed with %d" % (cmd[0], p.returncode))
    kib = int(open(tfile).read().split()[-1])
    os.remove(tfile)
    return t1 - t0, kib

def blank_separated(path):
    groups, cur = [], []
    for line in open(path, encoding="utf-8", errors="surrogateescape"):
        line = line.rstrip("\r\n")
        if line:
            cur.append(line)
        elif cur:
            groups.append(cur); cur = []
    if cur:
        groups.append(cur)
    return groups

def twinfold_groups(path):
    # Header line, blank line, then per group a heading ("N bytes - M duplicates") followed by
    # one tab-indented path per member; the list ends with its closing line.
    groups = []
    for line in open(path, encoding="utf-8", errors="surrogateescape"):
        line = line.rstrip("\r\n")
        if line.startswith("\t"):
            groups[-1].append(line[1:])
        elif re.match(r"^\S.* bytes? - \d+ duplicates$", line) and not line.startswith("Twinfold"):
            groups.append([])
    return [g for g in groups if g]

def modulo_links(groups):
    out = set()
    for g in groups:
        ids = set()
        for p in g:
            st = os.lstat(p)
            ids.add((st.st_dev, st.st_ino))
        if len(ids) >= 2:
            out.add(frozenset(ids))
    return out

def vm_peak_floor():
    with tempfile.TemporaryDirectory() as d:
        return run([scan, "--version"], d, os.path.join(d, "v"))[1]

names = ["twinfold-scan", "fdupes", "jdupes", "rmlint"]
floor = vm_peak_floor()
print("twinfold-scan --version peak memory (Qt and runtime floor): %d KiB" % floor)
all_ok = True
for tree in trees:
    nfiles = sum(len(f) for _, _, f in os.walk(tree))
    # Warm the cache: every file read once, every folder listed.
    subprocess.run("find %s -type f -print0 | xargs -0 cat > /dev/null" % tree, shell=True, check=True)
    times = {n: [] for n in names}
    mems = {n: [] for n in names}
    work = tempfile.mkdtemp(prefix="tf-peers-")
    try:
        outs = {}
        for r in range(runs):
            for n in names:
                d = os.path.join(work, n)
                os.makedirs(d, exist_ok=True)
                cmd = commands(tree, d)[n]
                outs[n] = os.path.join(d, "stdout")
                # rmlint keeps an existing output file under a dated name: start afresh.
                for f in os.listdir(d):
                    os.remove(os.path.join(d, f))
                t, m = run(cmd, d, outs[n])
                times[n].append(t); mems[n].append(m)
        found = {
            "twinfold-scan": twinfold_groups(outs["twinfold-scan"]),
            "fdupes": blank_separated(outs["fdupes"]),
            "jdupes": blank_separated(outs["jdupes"]),
            "rmlint": blank_separated(os.path.join(work, "rmlint", "rmlint.list")),
        }
        for n in names:
            left = [f for f in os.listdir(os.path.join(work, n)) if f not in ("stdout", "rmlint.list")]
            if left:
                print("note: %s left %s in its folder" % (n, left))
    except BaseException:
        shutil.rmtree(work, ignore_errors=True)
        raise
    print()
    print("tree %s: %d names, %d rounds, warm cache" % (tree, nfiles, runs))
    tt, tm = statistics.median(times["twinfold-scan"]), statistics.median(mems["twinfold-scan"])
    print("%-14s %10s %12s %9s %9s %8s %8s" % ("program", "median_s", "peak_KiB", "time/tf", "mem/tf", "groups", "files"))
    for n in names:
        t, m = statistics.median(times[n]), statistics.median(mems[n])
        g = found[n]
        print("%-14s %10.3f %12d %9.2f %9.2f %8d %8d" % (n, t, m, t / tt, m / tm, len(g), sum(map(len, g))))
    peers = names[1:]
    fastest = min(statistics.median(times[n]) for n in peers)
    smallest = min(statistics.median(mems[n]) for n in peers)
    print("target time: twinfold-scan faster than every peer: %s (%.3f s vs fastest peer %.3f s)"
          % ("met" if tt < fastest else "NOT met", tt, fastest))
    print("target memory: at most 1.5 x the smallest peer (%d KiB): %s (%d KiB = %.2f x)"
          % (smallest, "met" if tm <= 1.5 * smallest else "NOT met", tm, tm / smallest))
    sets = {n: modulo_links(found[n]) for n in names}
    ref = sets["twinfold-scan"]
    for n in peers:
        if sets[n] == ref:
            print("agreement with %s: the same %d duplicate sets (modulo hard links)" % (n, len(ref)))
        else:
            all_ok = False
            only_tf, only_peer = ref - sets[n], sets[n] - ref
            print("DISAGREEMENT with %s: %d sets only twinfold-scan's, %d only %s's" % (n, len(only_tf), len(only_peer), n))
            def show(s, who):
                for ids in list(s)[:3]:
                    paths = sorted(p for g in found[who] for p in g if (os.lstat(p).st_dev, os.lstat(p).st_ino) in ids)
                    print("   ", who, paths[:6])
            show(only_tf, "twinfold-scan"); show(only_peer, n)
    shutil.rmtree(work, ignore_errors=True)
sys.exit(0 if all_ok else 1)
PY
