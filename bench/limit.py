#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Finds a tree's duplicate groups by reading it, and the bytes a perfect duplicate finder must
read to find them.

usage: limit.py TREE OUT_DIR
Writes OUT_DIR/reads (what twinfold-read-limit reads: per file its path, the offset and the
length to read, each followed by a NUL byte; in inode order, as a tool that knew the disk's
layout would read) and OUT_DIR/groups (the duplicate groups, one path a line, a blank line
after each group; the first name of each inode stands for all its names).

The model of the perfect finder: it learns every file's size from the walk; it reads nothing of
a file whose size no other file has, nor of an empty file; of a file that has a copy it reads
every byte once (equality is only known when every byte has been compared, whatever the method);
of a file that has no copy but shares its size, it reads one page (4 KiB, the unit the page
cache reads; less at the end of a file): the page where the file first differs from all the
others of its size, which a staged finder reaches by reading block after block but an oracle
could read alone. Two names of one file (device, inode) count as one file. Only regular files
count; symbolic links are not followed.

How the groups are found: the files of one size are read side by side, chunk by chunk, and
split into classes of equal contents so far; a file alone in its class is done (its page is the
first page at which it was alone); what is left at the end are the duplicate groups.
"""
import os
import resource
import stat
import sys

PAGE = 4096


def walk(root):
    """(path, dev, ino, size) of every regular file, symbolic links not followed."""
    out, stack = [], [root]
    while stack:
        d = stack.pop()
        try:
            it = list(os.scandir(d))
        except OSError:
            continue
        for e in it:
            try:
                if e.is_dir(follow_symlinks=False):
                    stack.append(e.path)
                elif e.is_file(follow_symlinks=False):
                    st = e.stat(follow_symlinks=False)
                    out.append((e.path, st.st_dev, st.st_ino, st.st_size))
            except OSError:
                pass
    return out


def split_run(members, size):
    """members: list of (path, fd). Gives (groups, dropped) with dropped[path] = page index."""
    groups, dropped = [], {}
    classes = [members]
    offset = 0
    while classes and offset < size:
        # Chunks as large as memory allows for the widest class, at most 1 MiB.
        widest = max(len(c) for c in classes)
        chunk = max(PAGE, min(1 << 20, (64 << 20) // widest // PAGE * PAGE))
        length = min(chunk, size - offset)
        nxt = []
        for c in classes:
            data = [os.pread(fd, length, offset) for _, fd in c]
            if all(x == data[0] for x in data[1:]):
                nxt.append(c)
                continue
            # Split page by page inside the chunk.
            parts = [list(range(len(c)))]
            for p in range(0, length, PAGE):
                refined = []
                for part in parts:
                    by = {}
                    for i in part:
                        by.setdefault(data[i][p:p + PAGE], []).append(i)
                    for sub in by.values():
                        if len(sub) == 1:
                            dropped[c[sub[0]][0]] = (offset + p) // PAGE
                        else:
                            refined.append(sub)
                parts = refined
                if not parts:
                    break
            nxt.extend([c[i] for i in part] for part in parts)
        classes = nxt
        offset += length
    groups.extend(classes)
    return groups, dropped


def main():
    tree, out = sys.argv[1], sys.argv[2]
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    files = walk(tree)
    first = {}
    for path, dev, ino, size in sorted(files):
        first.setdefault((dev, ino), (path, size))
    by_size = {}
    for (dev, ino), (path, size) in first.items():
        if size > 0:
            by_size.setdefault(size, []).append((ino, path))
    reads, groups = [], []
    for size, lst in by_size.items():
        if len(lst) < 2:
            continue
        lst.sort()
        if len(lst) > hard - 64:
            sys.exit("limit.py: %d files of %d bytes, more than the open-file limit allows" % (len(lst), size))
        fds = [(p, os.open(p, os.O_RDONLY)) for _, p in lst]
        try:
            g, dropped = split_run(fds, size)
        finally:
            for _, fd in fds:
                os.close(fd)
        ino_of = {p: i for i, p in lst}
        for grp in g:
            groups.append(sorted(p for p, _ in grp))
            for p, _ in grp:
                reads.append((ino_of[p], p, 0, size))
        for p, page in dropped.items():
            off = page * PAGE
            reads.append((ino_of[p], p, off, min(PAGE, size - off)))
    reads.sort()
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "reads.part"), "wb") as f:
        for _, p, off, length in reads:
            f.write(os.fsencode(p) + b"\0" + b"%d\0%d\0" % (off, length))
    with open(os.path.join(out, "groups.part"), "wb") as f:
        for g in sorted(groups):
            f.write(b"".join(os.fsencode(p) + b"\n" for p in g) + b"\n")
    os.rename(os.path.join(out, "groups.part"), os.path.join(out, "groups"))
    os.rename(os.path.join(out, "reads.part"), os.path.join(out, "reads"))
    total = sum(r[3] for r in reads)
    print("%d files, %d to read from, %d bytes, %d duplicate groups" % (len(files), len(reads), total, len(groups)))


if __name__ == "__main__":
    main()
