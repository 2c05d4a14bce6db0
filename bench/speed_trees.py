#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the trees the duplicate pass's read strategy is measured on.

usage: speed_trees.py small DIR   100,000 files of 0-64 KiB in 1,000 folders, 10 % copies
       speed_trees.py run DIR     2,000 files of exactly 1 MiB sharing their first 64 KiB,
                                  50 of them identical
The same arguments give the same tree.
"""
import os
import random
import sys


def small(root):
    rnd = random.Random(1)
    made = []
    for i in range(100000):
        d = os.path.join(root, "d%03d" % (i % 1000))
        os.makedirs(d, exist_ok=True)
        p = os.path.join(d, "f%06d.bin" % i)
        if made and rnd.random() < 0.10:
            with open(rnd.choice(made), "rb") as src:
                data = src.read()
        else:
            data = rnd.randbytes(rnd.randint(0, 65536))
            made.append(p)
        with open(p, "wb") as f:
            f.write(data)


def run(root):
    rnd = random.Random(2)
    os.makedirs(root, exist_ok=True)
    common = rnd.randbytes(65536)
    same = common + rnd.randbytes(1048576 - 65536)
    for i in range(2000):
        data = same if i % 40 == 0 else common + rnd.randbytes(1048576 - 65536)
        with open(os.path.join(root, "r%04d.bin" % i), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    {"small": small, "run": run}[sys.argv[1]](sys.argv[2])
