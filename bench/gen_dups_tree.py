#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds a folder tree for the duplicate benchmark.

The tree holds: many files of unique content and mixed sizes; groups of two to four copies;
a long run of files of one size that share their first bytes but differ later (the case that
costs a pair-by-pair search its square); a run of 600-byte files with one 512-byte header; and
one large group of copies. Every file is written with a fixed seed, so a tree is repeatable.

usage: gen_dups_tree.py ROOT [--scale S]   (S = 1.0 gives about 3.6 GB)
"""
import argparse
import os
import random


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("--scale", type=float, default=1.0)
    a = ap.parse_args()
    rng = random.Random(20240601)
    s = a.scale
    root = a.root

    def n(x):
        return max(1, int(x * s))

    count = 0
    # Unique files of mixed sizes, spread over folders.
    for i in range(n(10000)):
        size = rng.randint(100, 16384)
        write(os.path.join(root, "unique", "d%03d" % (i % 200), "u%05d.bin" % i), rng.randbytes(size))
        count += 1
    # Groups of two to four copies.
    for g in range(n(1000)):
        data = rng.randbytes(rng.randint(1024, 131072))
        for c in range(rng.randint(2, 4)):
            write(os.path.join(root, "groups", "c%d" % c, "g%04d.dat" % g), data)
            count += 1
    # One size, one header, different tails: 1 MiB files with a 4 KiB header; the first sixteen
    # are eight pairs of copies.
    header = rng.randbytes(4096)
    tails = [rng.randbytes(1048576 - 4096) for _ in range(8)]
    for i in range(n(3000)):
        if i < 16:
            body = header + tails[i // 2]  # eight pairs of copies
        else:
            # differ early in the second block, as files with a common header usually do
            body = header + rng.randbytes(64) + tails[i % 8][64:]
        write(os.path.join(root, "headers", "h%02d" % (i % 30), "m%04d.img" % i), body)
        count += 1
    # 600-byte files with one 512-byte header.
    h512 = rng.randbytes(512)
    for i in range(n(5000)):
        write(os.path.join(root, "small", "s%02d" % (i % 50), "p%04d.rec" % i), h512 + rng.randbytes(88))
        count += 1
    # One large group of copies.
    big = rng.randbytes(65536)
    for i in range(n(1000)):
        write(os.path.join(root, "large", "l%02d" % (i % 20), "copy%04d.bin" % i), big)
        count += 1
    print(count)


if __name__ == "__main__":
    main()
