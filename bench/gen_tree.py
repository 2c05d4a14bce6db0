#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generates a benchmark tree for the walk and the duplicate search.

The tree has nested folders (up to ten levels, about fifteen files each, some hidden) holding:
  - files of realistic sizes (log-normal, median about 3 KiB, a few up to 4 MiB), so small
    sizes repeat often and give many equal-size runs of different contents;
  - hidden files;
  - zero-length files;
  - duplicate groups of 2 to 6 copies in different folders, and one group of 40 copies;
  - equal-size runs whose members share their first 4 KiB and differ further on (some at the
    very end), a few of them with copies among them;
  - repeated names (readme.txt, index.html, ...) with different contents;
  - a few hard links to files elsewhere in the tree (one file under two names).

usage: gen_tree.py DIR FILES [--seed N]
The same arguments give the same tree. FILES counts every name made, hard links included.
"""
import argparse
import os
import random


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("files", type=int)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    rnd = random.Random(args.seed)
    root = args.dir
    os.makedirs(root, exist_ok=True)

    folders = [root]
    n_folders = max(1, args.files // 15)
    while len(folders) < n_folders:
        parent = rnd.choice(folders[-200:] if rnd.random() < 0.7 else folders)
        path = os.path.join(parent, ("." if rnd.random() < 0.03 else "") + "dir%05d" % len(folders))
        if path.count(os.sep) - root.count(os.sep) > 10:
            continue
        os.makedirs(path, exist_ok=True)
        folders.append(path)

    common = ["readme.txt", "index.html", "Makefile", "notes.md", "config.json", "main.c",
              "LICENSE", "README", "Thumbs.db", ".gitignore"]
    exts = [".txt", ".jpg", ".png", ".c", ".h", ".py", ".pdf", ".doc", ".bin", ".log"]
    made = 0
    regular = []  # paths of written files, for hard links

    def new_path():
        while True:
            folder = rnd.choice(folders)
            r = rnd.random()
            if r < 0.08:
                name = rnd.choice(common)
            else:
                name = ("." if r < 0.10 else "") + "f%07d%s" % (made, rnd.choice(exts))
            p = os.path.join(folder, name)
            if not os.path.lexists(p):
                return p

    def write(data):
        nonlocal made
        p = new_path()
        with open(p, "wb") as f:
            f.write(data)
        made += 1
        regular.append(p)

    def random_size():
        return min(int(rnd.lognormvariate(8, 1.7)) + 1, 4 << 20)

    while made < args.files:
        k = rnd.random()
        left = args.files - made
        if k < 0.02:
            write(b"")
        elif k < 0.045 and left >= 6:
            # a duplicate group of 2 to 6 copies
            data = rnd.randbytes(random_size())
            for _ in range(rnd.randint(2, 6)):
                write(data)
        elif k < 0.047 and left >= 60:
            # an equal-size run: one 4 KiB head, different tails, two pairs of copies
            size = 4096 + rnd.randint(1, 60000)
            head = rnd.randbytes(4096)
            count = rnd.randint(20, 60)
            tails = [rnd.randbytes(size - 4096) for _ in range(count - 2)]
            tails[0] = tails[0][:-1] + bytes([tails[0][-1] ^ 1])  # differs in the last byte only
            tails += [tails[1], tails[2]]
            for t in tails:
                write(head + t)
        elif k < 0.049 and len(regular) > 10:
            # a hard link to a file elsewhere
            target = rnd.choice(regular)
            p = new_path()
            os.link(target, p)
            made += 1
        else:
            write(rnd.randbytes(random_size()))

    big = rnd.randbytes(100000)
    for _ in range(40):
        write(big)


if __name__ == "__main__":
    main()
