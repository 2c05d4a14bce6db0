#!/usr/bin/env python3
"""Generates a benchmark tree: nested folders with files of realistic sizes, hidden files,
zero-length files, duplicate groups, equal-size runs with equal heads, and repeated names.

usage: gen_tree.py DIR FILES [--seed N]
The same arguments give the same tree.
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

    # folders: a tree about 5 levels deep, about 20 files per folder
    folders = [root]
    n_folders = max(1, args.files // 20)
    while len(folders) < n_folders:
        parent = rnd.choice(folders[-200:] if rnd.random() < 0.7 else folders)
        name = ("." if rnd.random() < 0.03 else "") + "dir%05d" % len(folders)
        path = os.path.join(parent, name)
        if path.count(os.sep) - root.count(os.sep) > 8:
            continue
        os.makedirs(path, exist_ok=True)
        folders.append(path)

    names = ["readme.txt", "index.html", "Makefile", "notes.md", "config.json", "main.c", "LICENSE"]
    exts = [".txt", ".jpg", ".png", ".c", ".h", ".py", ".pdf", ".doc", ".bin", ".log"]
    header = bytes(rnd.getrandbits(8) for _ in range(4096))
    made = 0
    originals = []

    def write(path, data):
        with open(path, "wb") as f:
            f.write(data)

    while made < args.files:
        folder = rnd.choice(folders)
        r = rnd.random()
        if r < 0.1 and names:
            name = rnd.choice(names)  # a repeated name
        else:
            name = ("." if rnd.random() < 0.02 else "") + "f%07d%s" % (made, rnd.choice(exts))
        path = os.path.join(folder, name)
        if os.path.exists(path):
            continue
        k = rnd.random()
        if k < 0.02:
            data = b""  # zero-length
        elif k < 0.10 and originals:
            data = rnd.choice(originals)  # a copy
        elif k < 0.14:
            # same size, same first 4 KiB, different further on
            data = header + bytes([made % 251]) * 8192
        else:
            size = int(rnd.lognormvariate(8, 1.6)) + 1
            size = min(size, 4 << 20)
            data = os.urandom(size) if size > 64 else bytes(rnd.getrandbits(8) for _ in range(size))
            if rnd.random() < 0.05:
                originals.append(data)
        write(path, data)
        made += 1

    # one large group of 40 copies
    big = os.urandom(100000)
    for i in range(40):
        write(os.path.join(rnd.choice(folders), "copy%02d.bin" % i), big)


if __name__ == "__main__":
    main()
