# SPDX-License-Identifier: GPL-3.0-or-later
"""What bench/peers.py and bench/million.py share: timed runs, the cache, the list parsers."""
import os
import re
import statistics
import subprocess
import sys
import time

DROP = "/proc/sys/vm/drop_caches"


def run(cmd, cwd, stdout_path, env=None, ok=(0, 1)):
    """Runs cmd under /usr/bin/time; gives (wall seconds, peak resident KiB).

    Peak memory comes from /usr/bin/time (%M): the rusage of a child forked from this Python
    process would count Python's own pages from before the exec."""
    tfile = os.path.join(cwd, ".time")
    with open(stdout_path, "wb") as so, open(os.path.join(cwd, ".stderr"), "wb") as se:
        t0 = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", tfile] + cmd, cwd=cwd, stdout=so,
                           stderr=se, env=env)
        t1 = time.perf_counter()
    if p.returncode not in ok:
        err = open(os.path.join(cwd, ".stderr"), errors="replace").read()[-2000:]
        sys.exit("%s failed with %d:\n%s" % (" ".join(cmd), p.returncode, err))
    kib = int(open(tfile).read().split()[-1])
    os.remove(tfile)
    return t1 - t0, kib


def can_drop_caches():
    """Gives None when the page cache can be dropped, else the reason it cannot."""
    try:
        os.sync()
        with open(DROP, "w") as f:
            f.write("3\n")
        return None
    except OSError as e:
        return "%s: %s" % (DROP, e.strerror)


def drop_caches():
    os.sync()
    with open(DROP, "w") as f:
        f.write("3\n")


def warm(tree):
    """Every folder listed, every file read once."""
    subprocess.run(["sh", "-c", 'find "$1" -type f -print0 | xargs -0 -r cat > /dev/null', "-", tree],
                   check=True)


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def blank_separated(path):
    groups, cur = [], []
    for line in open(path, encoding="utf-8", errors="surrogateescape"):
        line = line.rstrip("\r\n")
        if line:
            cur.append(line)
        elif cur:
            groups.append(cur)
            cur = []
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
            if groups:
                groups[-1].append(line[1:])
        elif re.match(r"^\S.* bytes? - \d+ duplicates$", line) and not line.startswith("Twinfold"):
            groups.append([])
    return [g for g in groups if g]


def rdfind_groups(path):
    # "# ..." comment lines, then per file: duptype id depth size device inode priority name;
    # the members of a group share the absolute value of id.
    by = {}
    for line in open(path, encoding="utf-8", errors="surrogateescape"):
        if line.startswith("#"):
            continue
        f = line.rstrip("\n").split(" ", 7)
        if len(f) == 8:
            by.setdefault(abs(int(f[1])), []).append(f[7])
    return list(by.values())


def duff_groups(path):
    # With -0 -f '%n': a count, then that many names, each ended by a NUL byte.
    fields = open(path, "rb").read().split(b"\0")
    groups, i = [], 0
    while i < len(fields) and fields[i]:
        n = int(fields[i])
        groups.append([os.fsdecode(x) for x in fields[i + 1:i + 1 + n]])
        i += 1 + n
    return groups


def modulo_links(groups):
    """Each path stands for its (device, inode); groups of fewer than two files are left out."""
    out = set()
    for g in groups:
        ids = set()
        for p in g:
            try:
                st = os.lstat(p)
            except OSError:
                continue
            ids.add((st.st_dev, st.st_ino))
        if len(ids) >= 2:
            out.add(frozenset(ids))
    return out


def mib(kib):
    return "%.1f MiB" % (kib / 1024.0)
