#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the fingerprint cache spares a second run: the bytes `twinfold-scan -d` reads and the
time it takes on a first run (a new cache), a second run over the unchanged tree (the cache the
first left) and a run without the cache (--no-cache), warm and cold, with the cache's size.

usage: cache_reads.py [--trees LIST] [--runs N] [--cold-runs N] [--no-cold] [--cpus LIST]
                      [--scan PATH] [--markdown]

Trees (LIST is a comma list; default middle,deep,mixed,small,tiny,large,run,usr,gen100k), each
made once under bench/out and kept:
  middle   50 files of 1 MiB + 13 B alike but for one 4 KiB block in their middle half
  deep     31 files of 8 MiB alike but for one 4 KiB block past their first MiB, one pair equal
  late     50 files of 1.5 MiB alike but for one 4 KiB block past their first MiB (where the
           screening's staged hashes do not reach, so comparisons tell them apart), one pair
  mixed    50,010 files: 45,000 of 1,000-9,000 B in runs of about 150, 5,000 of about 1 MiB in
           runs of 50 shaped like `middle`, 10 copies               (gen_shapes.py for these)
  small, tiny, large, run, usr, gen100k: the README's bench trees (see bench/peers.sh)

Bytes read are those of the twinfold-scan process and its threads as the kernel counts them in
/proc/PID/io, read when the process has ended and before it is reaped: `rchar` (every byte a
read call gave, from the disk or the page cache: the files, the cache's database, the
program's own files) and, cold, `read_bytes` (what came from the disk, read-ahead included).
"dups" is what no finder may spare: every byte of every file that has a copy, once (from the
groups twinfold-scan lists). Every run also reads about 0.02 MB of the program's own files, and
cold about 38 MB of its libraries come from the disk.
Warm: the tree is read whole once before the rounds; cold: the page cache is dropped (sync;
echo 3 > /proc/sys/vm/drop_caches) before every run. Each round
makes a new cache folder and runs first, second, then --no-cache; the three lists must be byte
for byte the same (the program stops otherwise), and they are checked once against the groups
bench/limit.py finds by reading the tree itself (modulo hard links). Medians over the rounds;
bytes from the last round (they do not vary). --cpus 0,1 runs twinfold-scan on those cores
only (as taskset -c 0,1 would). The cache's size is taken after the second run: "cache" the
database file and any log beside it, "folded" the database with its log folded in (on a copy);
"kept" the files it keeps (a row each for files of 4 KiB and more, a record in the row of its
size for a shorter one), "B/file" the folded database's bytes per kept file (pages, keys,
indexes, fingerprints and all).
"""
import argparse
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import benchlib  # noqa: E402

OUT = os.path.join(HERE, "out")
TREES = {
    "middle": ("middle", ["middle"]),
    "deep": ("deep", ["deep"]),
    "late": ("late", ["late"]),
    "mixed": ("mixed", ["mixed"]),
    "small": ("small-100000", ["small", "--files", "100000"]),
    "tiny": ("tiny-100000", ["tiny", "--files", "100000"]),
    "large": ("large-40x10-50MB", ["large", "--files", "40", "--lo", "10000000", "--hi", "50000000"]),
    "run": ("run-2000", ["run", "--files", "2000", "--same", "50"]),
    "usr": ("usr-share", None),
    "gen100k": ("tree-100000", "gen"),
}


def make_tree(name):
    folder, how = TREES[name]
    path = os.path.join(OUT, folder)
    if os.path.isdir(path):
        # A tree kept elsewhere may stand here as a link: the lists name its real path.
        return os.path.realpath(path)
    os.makedirs(OUT, exist_ok=True)
    print("making %s" % path, file=sys.stderr)
    if how is None:
        subprocess.run(["rm", "-rf", path + ".part"], check=True)
        subprocess.run(["cp", "-a", "/usr/share", path + ".part"], check=True)
        os.rename(path + ".part", path)
    elif how == "gen":
        subprocess.run([sys.executable, os.path.join(HERE, "gen_tree.py"), path, "100000"], check=True)
    else:
        subprocess.run([sys.executable, os.path.join(HERE, "gen_shapes.py"), how[0], path] + how[1:], check=True)
    subprocess.run(["rm", "-rf", path + ".limit"], check=True)
    # The cache keeps no file changed in the last 2 s (see FingerprintCache::store): a first
    # run right after the tree is made would keep nothing of its last files.
    time.sleep(2.5)
    return path


def limit_groups(tree):
    out = tree + ".limit"
    if not os.path.isfile(os.path.join(out, "groups")):
        print("finding the duplicate sets of %s by reading it" % tree, file=sys.stderr)
        subprocess.run([sys.executable, os.path.join(HERE, "limit.py"), tree, out], check=True,
                       stdout=subprocess.DEVNULL)
    return benchlib.blank_separated(os.path.join(out, "groups"))


def proc_io(pid):
    io = {}
    with open("/proc/%d/io" % pid) as f:
        for line in f:
            k, v = line.split(":")
            io[k.strip()] = int(v)
    return io


def scan_run(scan, tree, xdg, cold, cpus, extra=()):
    """One run: (wall seconds, cpu seconds, rchar, read_bytes, stdout bytes)."""
    if cold:
        benchlib.drop_caches()
    env = dict(os.environ)
    if xdg:
        env["XDG_CACHE_HOME"] = xdg
    with tempfile.TemporaryFile() as out:
        t0 = time.perf_counter()
        p = subprocess.Popen([scan, "-q", "-d", *extra, tree], stdout=out, stderr=subprocess.PIPE, env=env,
                             preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
        os.waitid(os.P_PID, p.pid, os.WEXITED | os.WNOWAIT)
        t1 = time.perf_counter()
        io = proc_io(p.pid)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        err = p.stderr.read().decode(errors="replace")
        if p.returncode not in (0, 4):
            sys.exit("twinfold-scan failed (%d): %s" % (p.returncode, err))
        if "cache" in err:
            sys.exit("twinfold-scan: %s" % err)
        out.seek(0)
        listing = out.read()
    return t1 - t0, usage.ru_utime + usage.ru_stime, io["rchar"], io["read_bytes"], listing


def dup_bytes(listing):
    """The bytes of every file that has a copy, once per file."""
    total, seen = 0, set()
    path = os.path.join(tempfile.gettempdir(), "cache_reads.%d.list" % os.getpid())
    with open(path, "wb") as f:
        f.write(listing)
    for g in benchlib.twinfold_groups(path):
        for p in g:
            st = os.lstat(p)
            if (st.st_dev, st.st_ino) not in seen:
                seen.add((st.st_dev, st.st_ino))
                total += st.st_size
    os.remove(path)
    return total


def varint(b, at):
    v, shift = 0, 0
    while True:
        c = b[at]
        at += 1
        v |= (c & 0x7F) << shift
        shift += 7
        if not c & 0x80:
            return v, at


def short_records(blob):
    """How many records a row of short files holds (see EncodeShortSection in
    src/cache/FingerprintCache.cpp): sections of records, then a 4-byte check."""
    end, at, n = len(blob) - 4, 1, 0
    while at < end:
        _, at = varint(blob, at)
        count, at = varint(blob, at)
        for _ in range(count):
            head, at = varint(blob, at)
            _, at = varint(blob, at)
            _, at = varint(blob, at)
            at += 4 * bin((head >> 1) & 7).count("1")
        n += count
    return n


def cache_size(xdg):
    """The bytes of the database file and its log, of the database with its log folded in (on a
    copy), and the files it keeps."""
    base = os.path.join(xdg, "twinfold", "fingerprints.sqlite")
    db, log = (os.path.getsize(base + s) if os.path.exists(base + s) else 0 for s in ("", "-wal"))
    kept, folded = 0, 0
    if os.path.exists(base):
        with tempfile.TemporaryDirectory() as copy:
            for s in ("", "-wal"):
                if os.path.exists(base + s):
                    shutil.copyfile(base + s, os.path.join(copy, "c.sqlite" + s))
            con = sqlite3.connect(os.path.join(copy, "c.sqlite"))
            kept = con.execute("SELECT count(*) FROM files").fetchone()[0]
            if con.execute("SELECT count(*) FROM sqlite_schema WHERE name = 'runs'").fetchone()[0]:
                kept += sum(short_records(b) for (b,) in con.execute("SELECT records FROM runs"))
            con.execute("PRAGMA wal_checkpoint(TRUNCATE)")
            con.close()
            folded = os.path.getsize(os.path.join(copy, "c.sqlite"))
    return db + log, folded, kept


def mb(n):
    return "%.1f" % (n / 1e6)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--trees", default="middle,deep,late,mixed,small,tiny,large,run,usr,gen100k")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cold-runs", type=int, default=1)
    ap.add_argument("--no-cold", action="store_true")
    ap.add_argument("--cpus", default="")
    ap.add_argument("--scan", default=os.path.join(ROOT, "build", "src", "cli", "twinfold-scan"))
    ap.add_argument("--markdown", action="store_true", help="print the table as Markdown")
    a = ap.parse_args()
    cpus = {int(c) for c in a.cpus.split(",")} if a.cpus else None
    cold_ok = not a.no_cold and benchlib.can_drop_caches() is None
    if not a.no_cold and not cold_ok:
        print("cache_reads.py: the page cache cannot be dropped here (%s); warm runs only"
              % benchlib.can_drop_caches(), file=sys.stderr)
    head = ("tree", "mode", "first s", "second s", "2nd/1st", "no-cache s", "1st/no-cache",
            "first MB", "second MB", "dups MB", "2nd-dups / 1st", "disk 1st MB", "disk 2nd MB",
            "cache MB", "folded MB", "kept", "B/file")
    rows = []
    for name in a.trees.split(","):
        tree = make_tree(name)
        truth = benchlib.modulo_links(limit_groups(tree))
        for mode in ("warm", "cold"):
            if mode == "cold" and not cold_ok:
                continue
            n = a.runs if mode == "warm" else a.cold_runs
            if mode == "warm":
                benchlib.warm(tree)
            t = {"first": [], "second": [], "plain": []}
            for _ in range(n):
                with tempfile.TemporaryDirectory() as xdg:
                    f = scan_run(a.scan, tree, xdg, mode == "cold", cpus)
                    s = scan_run(a.scan, tree, xdg, mode == "cold", cpus)
                    ondisk, folded, kept = cache_size(xdg)
                p = scan_run(a.scan, tree, None, mode == "cold", cpus, ["--no-cache"])
                if not (f[4] == s[4] == p[4]):
                    sys.exit("%s: the lists of the first run, the second and --no-cache differ" % tree)
                t["first"].append(f[0])
                t["second"].append(s[0])
                t["plain"].append(p[0])
            path = os.path.join(tempfile.gettempdir(), "cache_reads.%d.groups" % os.getpid())
            with open(path, "wb") as out:
                out.write(f[4])
            found = benchlib.modulo_links(benchlib.twinfold_groups(path))
            if found != truth:
                sys.exit("%s: twinfold-scan's sets differ from limit.py's" % tree)
            dups = dup_bytes(f[4])
            os.remove(path)
            fm, sm, pm = (statistics.median(t[k]) for k in ("first", "second", "plain"))
            rows.append((name, mode, "%.3f" % fm, "%.3f" % sm, "%.2f" % (sm / fm), "%.3f" % pm,
                         "%.2f" % (fm / pm), mb(f[2]), mb(s[2]), mb(dups),
                         "%.3f" % ((s[2] - dups) / f[2]) if f[2] else "-",
                         mb(f[3]) if mode == "cold" else "-", mb(s[3]) if mode == "cold" else "-",
                         "%.2f" % (ondisk / 1e6), "%.2f" % (folded / 1e6), str(kept),
                         "%.0f" % (folded / kept) if kept else "-"))
            print("  ".join(rows[-1]), file=sys.stderr)
    if a.markdown:
        print("| " + " | ".join(head) + " |")
        print("|" + "---|" * len(head))
        for r in rows:
            print("| " + " | ".join(r) + " |")
    else:
        widths = [max(len(h), *(len(r[i]) for r in rows)) for i, h in enumerate(head)]
        print("  ".join(h.rjust(w) for h, w in zip(head, widths)))
        for r in rows:
            print("  ".join(c.rjust(w) for c, w in zip(r, widths)))


if __name__ == "__main__":
    main()
