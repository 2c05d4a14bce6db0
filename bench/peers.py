#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The measuring half of bench/peers.sh (which explains what it measures); run that script."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import (blank_separated, can_drop_caches, drop_caches, duff_groups, median, mib,  # noqa: E402
                      modulo_links, rdfind_groups, run, twinfold_groups, warm)

NAMES = ["twinfold-scan", "jdupes", "fdupes", "rmlint", "rdfind", "duff"]


def commands(scan, tree, out):
    return {
        "twinfold-scan": [scan, "-d", "-q", tree],
        "fdupes": ["fdupes", "-r", "-n", "-q", tree],
        "jdupes": ["jdupes", "-r", "-q", tree],
        # rmlint writes each output by replacing its file, so its summary goes to a file of the
        # run's own: given /dev/null it would replace the device with a regular file.
        "rmlint": ["rmlint", "-T", "df", "--hidden", "-o", "fdupes:" + os.path.join(out, "rmlint.list"),
                   "-o", "summary:" + os.path.join(out, "rmlint.summary"), tree],
        "rdfind": ["rdfind", "-outputname", os.path.join(out, "results.txt"), tree],
        "duff": ["duff", "-r", "-a", "-z", "-q", "-0", "-f", "%n", tree],
    }


def found_groups(name, d):
    so = os.path.join(d, "stdout")
    if name == "twinfold-scan":
        return twinfold_groups(so)
    if name in ("fdupes", "jdupes"):
        return blank_separated(so)
    if name == "rmlint":
        return blank_separated(os.path.join(d, "rmlint.list"))
    if name == "rdfind":
        return rdfind_groups(os.path.join(d, "results.txt"))
    return duff_groups(so)


def fresh(d):
    os.makedirs(d, exist_ok=True)
    for f in os.listdir(d):  # rmlint keeps an existing output file under a dated name
        os.remove(os.path.join(d, f))


def walk_time(tree, work):
    return run(["find", tree, "-type", "f", "-printf", "%s\\n"], work, os.path.join(work, "walk"))[0]


def read_time(reader, reads, work):
    so = os.path.join(work, "reads.out")
    run([reader, reads], work, so, ok=(0,))
    return float(open(so).read().split()[0])


def measure_tree(a, label, tree, cold_reason):
    limit_dir = tree + ".limit"
    reads = os.path.join(limit_dir, "reads")
    truth = modulo_links(blank_separated(os.path.join(limit_dir, "groups")))
    nfiles, nbytes = 0, 0
    for dp, _, fs in os.walk(tree):
        for f in fs:
            try:
                st = os.lstat(os.path.join(dp, f))
            except OSError:
                continue
            nfiles += 1
            nbytes += st.st_size
    raw = open(reads, "rb").read().split(b"\0")
    must = sum(int(x) for x in raw[2::3] if x)
    must_files = len(raw) // 3
    print()
    print("== %s: %s, %d names, %.2f GB; %d duplicate sets; a perfect finder reads %.1f MB of %d files"
          % (label, tree, nfiles, nbytes / 1e9, len(truth), must / 1e6, must_files))
    work = tempfile.mkdtemp(prefix="tf-peers-")
    rows = {}
    try:
        modes = [("warm", a.runs)]
        if cold_reason is None and not a.no_cold and a.cold_runs > 0:
            modes.append(("cold", a.cold_runs))
        for mode, rounds in modes:
            times = {n: [] for n in NAMES}
            mems = {n: [] for n in NAMES}
            lim_walk, lim_read = [], []
            if mode == "warm":
                warm(tree)
            for _ in range(rounds):
                # One round: every program in turn, then the limit; programs alternate.
                for n in NAMES:
                    d = os.path.join(work, n)
                    fresh(d)
                    if mode == "cold":
                        drop_caches()
                    if n == "twinfold-scan":
                        # A first run, as the peers' runs are: its fingerprint cache starts empty
                        # each time (bench/peers.sh --cache measures the runs that use it).
                        cache = os.path.join(work, "xdg-cache")
                        shutil.rmtree(cache, ignore_errors=True)
                        os.environ["XDG_CACHE_HOME"] = cache
                    t, m = run(commands(a.scan, tree, d)[n], d, os.path.join(d, "stdout"))
                    os.environ.pop("XDG_CACHE_HOME", None)
                    times[n].append(t)
                    mems[n].append(m)
                if mode == "cold":
                    drop_caches()
                lim_walk.append(walk_time(tree, work))
                lim_read.append(read_time(a.reader, reads, work))
            agree = {}
            for n in NAMES:
                d = os.path.join(work, n)
                g = modulo_links(found_groups(n, d))
                agree[n] = "yes" if g == truth else "NO: %d sets missing, %d extra" % (len(truth - g), len(g - truth))
                left = [f for f in os.listdir(d) if f not in ("stdout", "rmlint.list", "results.txt", ".stderr")]
                if left:
                    print("note: %s left %s in its folder" % (n, left))
            tt, tm = median(times["twinfold-scan"]), median(mems["twinfold-scan"])
            limit = median([w + r for w, r in zip(lim_walk, lim_read)])
            print("-- %s cache, %d rounds" % (mode, rounds))
            print("%-14s %9s %11s %8s %8s  %s" % ("program", "median_s", "peak_KiB", "time/tf", "mem/tf", "same sets as the tree's"))
            for n in NAMES:
                t, m = median(times[n]), median(mems[n])
                print("%-14s %9.3f %11d %8.2f %8.2f  %s" % (n, t, m, t / tt, m / tm, agree[n]))
            print("%-14s %9.3f %11s %8.2f %8s  (walk %.3f s + reads %.3f s)"
                  % ("limit", limit, "", limit / tt, "", median(lim_walk), median(lim_read)))
            peers = NAMES[1:]
            best = min(peers, key=lambda n: median(times[n]))
            small = min(peers, key=lambda n: median(mems[n]))
            bt, sm = median(times[best]), median(mems[small])
            print("fastest peer %s %.3f s: twinfold-scan / fastest = %.2f (goal <= 0.5: %s); twinfold-scan / limit = %.2f"
                  % (best, bt, tt / bt, "met" if tt <= 0.5 * bt else "not met", tt / limit))
            print("smallest peer %s %s: twinfold-scan / smallest = %.2f (goal <= 1: %s)"
                  % (small, mib(sm), tm / sm, "met" if tm <= sm else "not met"))
            rows[mode] = dict(tt=tt, tm=tm, best=best, bt=bt, bm=median(mems[best]), limit=limit,
                              agree=all(v == "yes" for v in agree.values()), small=small, sm=sm)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return rows


def measure_windows(a, tree):
    """The windows' full run through the main window against the headless full run."""
    work = tempfile.mkdtemp(prefix="tf-win-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    res = {k: ([], []) for k in ("twinfold-scan (full run)", "twinfold-scan -d", "windows (full run)")}
    try:
        warm(tree)
        for _ in range(a.runs):
            for k, cmd in (("twinfold-scan (full run)", [a.scan, "-q", tree]),
                           ("twinfold-scan -d", [a.scan, "-d", "-q", tree]),
                           ("windows (full run)", [a.window_bench, tree])):
                t, m = run(cmd, work, os.path.join(work, "out"), env=env, ok=(0,))
                res[k][0].append(t)
                res[k][1].append(m)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print()
    print("== the windows against the headless run: %s, warm cache, %d rounds, QT_QPA_PLATFORM=offscreen" % (tree, a.runs))
    base = median(res["twinfold-scan (full run)"][0])
    basem = median(res["twinfold-scan (full run)"][1])
    print("%-26s %9s %11s %10s %8s" % ("run", "median_s", "peak_KiB", "time/full", "mem/full"))
    for k, (ts, ms) in res.items():
        print("%-26s %9.3f %11d %10.2f %8.2f" % (k, median(ts), median(ms), median(ts) / base, median(ms) / basem))
    w = median(res["windows (full run)"][0])
    print("windows / headless full run = %.2f (goal <= 1.2: %s)" % (w / base, "met" if w <= 1.2 * base else "not met"))
    return w / base


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scan", required=True)
    ap.add_argument("--reader", required=True)
    ap.add_argument("--window-bench", required=True)
    ap.add_argument("--window-tree")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cold-runs", type=int, default=3)
    ap.add_argument("--no-cold", action="store_true")
    ap.add_argument("trees", nargs="*", help="LABEL=DIR")
    a = ap.parse_args()
    cold_reason = can_drop_caches()
    if a.no_cold:
        print("cold runs: left out (--no-cold)")
    elif cold_reason:
        print("cold runs: NOT possible here (%s); only warm runs are measured" % cold_reason)
    else:
        print("cold runs: the page cache is dropped (echo 3 > /proc/sys/vm/drop_caches) before each program")
    with tempfile.TemporaryDirectory() as d:
        floor = run([a.scan, "--version"], d, os.path.join(d, "v"))[1]
    print("twinfold-scan --version peak memory (Qt and runtime floor): %d KiB" % floor)
    table = []
    ok = True
    for spec in a.trees:
        label, tree = spec.split("=", 1)
        rows = measure_tree(a, label, tree, cold_reason)
        for mode, r in rows.items():
            ok = ok and r["agree"]
            table.append((label if mode == "warm" else "same, cold", r))
    wratio = measure_windows(a, a.window_tree) if a.window_tree else None
    print()
    print("== summary (medians; memory is peak resident)")
    print("| tree | twinfold-scan -d | fastest peer | Twinfold / fastest | smallest peer | limit (walk + must-read bytes) | Twinfold / limit | sets agree |")
    print("|---|---|---|---|---|---|---|---|")
    for label, r in table:
        print("| %s | %.3f s, %s | %s %.3f s, %s | %.2f | %s %s | %.3f s | %.2f | %s |"
              % (label, r["tt"], mib(r["tm"]), r["best"], r["bt"], mib(r["bm"]), r["tt"] / r["bt"],
                 r["small"], mib(r["sm"]), r["limit"], r["tt"] / r["limit"], "all" if r["agree"] else "NO"))
    if wratio is not None:
        print("| windows / headless full run (%s) | %.2f | | | | | | |" % (os.path.basename(a.window_tree), wratio))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
