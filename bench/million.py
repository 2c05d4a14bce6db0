#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The measuring half of bench/million.sh (which explains what it measures); run that script."""
import argparse
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchlib import median, run, warm  # noqa: E402


def runs_for(a, tree):
    return [
        ("find -type f -empty", ["find", tree, "-type", "f", "-empty"], None),
        ("twinfold-scan -z", [a.scan, "-z", "-q", tree], None),
        ("twinfold-scan -d", [a.scan, "-d", "-q", tree], None),
        ("jdupes -r", ["jdupes", "-r", "-q", tree], None),
        ("twinfold-scan (full run)", [a.scan, "-q", tree], None),
        ("twinfold-scan --json", [a.scan, "--json", "-q", tree], None),
        ("windows -z", [a.window_bench, "-z", tree], "gui"),
        ("windows (full run)", [a.window_bench, tree], "gui"),
    ]


def gaps(path):
    """phase -> (gaps counted, longest gap in ms), from a yield-gap benchmark's output."""
    out = {}
    for line in open(path, errors="replace"):
        m = re.match(r"^(\S.*?)\s+(\d+)\s+([\d.]+) ms\s+[\d.]+ s$", line.rstrip())
        if m:
            out[m.group(1)] = (int(m.group(2)), float(m.group(3)))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scan", required=True)
    ap.add_argument("--yield-bench", required=True)
    ap.add_argument("--window-bench", required=True)
    ap.add_argument("--platform", default="offscreen")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("trees", nargs="+", help="LABEL=DIR")
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="tf-million-")
    home = os.path.join(work, "home")

    def fresh_home():
        # The main window keeps its targets in its settings: a windows run after one over
        # another tree would search that tree again. Each windows run starts from an empty home.
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(os.path.join(home, ".config"))
        os.makedirs(os.path.join(home, "runtime"), mode=0o700)

    gui_env = dict(os.environ, QT_QPA_PLATFORM=a.platform, HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=os.path.join(home, "runtime"))
    results, gap_tables, labels = {}, {}, []
    try:
        for spec in a.trees:
            label, tree = spec.split("=", 1)
            labels.append(label)
            warm(tree)
            res = {}
            names = runs_for(a, tree)
            for _ in range(a.runs):
                for name, cmd, kind in names:
                    so = os.path.join(work, "out")
                    if kind:
                        fresh_home()
                    t, m = run(cmd, work, so, env=gui_env if kind else None, ok=(0, 1) if name.startswith("jdupes") else (0,))
                    res.setdefault(name, ([], []))
                    res[name][0].append(t)
                    res[name][1].append(m)
                    if kind:
                        shutil.copy(so, os.path.join(work, "gaps " + name))
            results[label] = {k: (median(v[0]), median(v[1])) for k, v in res.items()}
            g = {}
            for k, cmd, env in (("headless full run", [a.yield_bench, tree], None),
                                ("headless -z", [a.yield_bench, "-z", tree], None)):
                run(cmd, work, os.path.join(work, "out"), env=env, ok=(0,))
                g[k] = gaps(os.path.join(work, "out"))
            g["windows full run"] = gaps(os.path.join(work, "gaps windows (full run)"))
            g["windows -z"] = gaps(os.path.join(work, "gaps windows -z"))
            gap_tables[label] = g
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("warm cache, medians of %d rounds (each round runs every line once, in turn); windows: QT_QPA_PLATFORM=%s"
          % (a.runs, a.platform))
    print()
    print("| run | " + " | ".join(labels) + " |")
    print("|---|" + "---|" * len(labels))
    for name, _, _ in runs_for(a, "."):
        cells = ["%.2f s, %.0f MB" % (results[l][name][0], results[l][name][1] * 1024 / 1e6) for l in labels]
        print("| %s | %s |" % (name, " | ".join(cells)))
    for l in labels:
        r = results[l]
        print()
        print("== %s: goals" % l)

        def goal(text, value, limit):
            print("  %-58s %8.2f  (<= %.2f: %s)" % (text, value, limit, "met" if value <= limit else "not met"))
        find_t = r["find -type f -empty"][0]
        goal("twinfold-scan -z / find -empty (time)", r["twinfold-scan -z"][0] / find_t, 1.5)
        goal("windows -z / find -empty (time)", r["windows -z"][0] / find_t, 1.5)
        full_t, full_m = r["twinfold-scan (full run)"]
        goal("full run peak memory (MB)", full_m * 1024 / 1e6, 250)
        goal("full run / -d (time)", full_t / r["twinfold-scan -d"][0], 1.5)
        goal("windows / full run (time)", r["windows (full run)"][0] / full_t, 1.2)
        goal("windows / full run (memory)", r["windows (full run)"][1] / full_m, 1.5)
        goal("--json / full run (memory)", r["twinfold-scan --json"][1] / full_m, 1.0)
        g = gap_tables[l]
        cols = list(g.keys())
        phases = sorted(set(p for t in g.values() for p in t))
        print()
        print("longest time between two yields, ms (%s)" % l)
        print("| phase | " + " | ".join(cols) + " |")
        print("|---|" + "---|" * len(cols))
        def cell(c, p):
            if p not in g[c]:
                return "-"
            n, ms = g[c][p]
            return "%.1f" % ms + (" (no yield inside)" if n <= 1 else "")
        for p in phases:
            print("| %s | %s |" % (p, " | ".join(cell(c, p) for c in cols)))
        yielding = [(ms, p, c) for c in cols for p, (n, ms) in g[c].items() if n > 1]
        if yielding:
            worst = max(yielding)
            goal("longest gap of a phase that yields, ms (%s, %s)" % (worst[1], worst[2]), worst[0], 50)


if __name__ == "__main__":
    main()
