#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generates the benchmark trees of particular shapes that bench/peers.sh and bench/million.sh
compare the duplicate finders on (bench/gen_tree.py makes the mixed, realistic tree).

usage: gen_shapes.py SHAPE DIR [--files N] [--lo BYTES] [--hi BYTES] [--same N] [--seed N]

Shapes:
  small    N files (default 100,000) of 0 to 64 KiB, sizes uniform; 10 % of them are copies of
           another file of the tree, in another folder.
  tiny     N files (default 100,000) of 1 to 256 bytes; 10 % are copies.
  large    N files (default 40) in pairs of one size, sizes uniform in [--lo, --hi] (default
           10 MB to 50 MB); the two files of a pair differ only in their first byte (even
           pairs) or their last byte (odd pairs). No two pairs have the same size, so the tree
           holds no duplicates at all: every byte a finder reads past the first and last block
           is wasted.
  run      N files (default 2,000) of exactly 1 MiB whose first 64 KiB are the same; --same
           of them (default 50) are identical, the others differ from each other after 64 KiB.
  million  N files (default 1,000,000) of tiny files: 40 % empty, the rest 1 to 256 bytes with
           10 % copies; half the files bear a name that other files in other folders bear too.
  middle   N files (default 50) of 1 MiB + 13 bytes that share all but one 4 KiB block, each
           file its own block of random bytes at a random 4 KiB step in the middle half of the
           file; --same of them (default 0) are one file's copies.
  deep     N files (default 31) of 8 MiB that share all but one 4 KiB block past their first
           MiB (at a random 4 KiB step); --same of them (default 2) are one file's copies.
  late     N files (default 50) of 1.5 MiB that share all but one 4 KiB block between their
           first MiB and their last 8 KiB, where the staged hashes of a screening do not reach:
           every pair is told apart by a comparison; --same of them (default 2) are copies.
  mixed    N files (default 50,010): 90 % small ones of 1,000 to 9,000 bytes, random, in runs
           of about 150 of one size; 10 % in runs of 50 files of about 1 MiB (1 MiB + 13 + the
           run's number) shaped like `middle`; and --same copies (default 10, half of a small
           file, half of a large one, each in a run of its own kind).
  equal    N files (default 50,000) of exactly --lo bytes (default 4,096): one run of one
           size; 2 % of them are copies.

Folders hold about 50 files (100 for million) and nest up to four levels; 3 % of the names are
hidden (start with a dot). The same arguments give the same tree. The tree is written into
DIR.part and renamed to DIR when complete, so a tree that exists is whole.
"""
import argparse
import os
import random
import shutil

MiB = 1 << 20


class Tree:
    def __init__(self, root, rnd, files, per_folder=50):
        self.root, self.rnd = root, rnd
        self.folders = [root]
        want = max(1, files // per_folder)
        while len(self.folders) < want:
            parent = rnd.choice(self.folders)
            if parent.count(os.sep) - root.count(os.sep) >= 4:
                continue
            name = ("." if rnd.random() < 0.03 else "") + "d%05d" % len(self.folders)
            path = os.path.join(parent, name)
            os.mkdir(path)
            self.folders.append(path)
        self.made = 0

    def path(self, name=None, avoid=None):
        while True:
            folder = self.rnd.choice(self.folders)
            if folder == avoid and len(self.folders) > 1:
                continue
            n = name or (("." if self.rnd.random() < 0.03 else "") + "f%07d.dat" % self.made)
            p = os.path.join(folder, n)
            if not os.path.lexists(p):
                self.made += 1
                return p

    @staticmethod
    def write(path, data):
        with open(path, "wb") as f:
            f.write(data)


def with_copies(t, n, size_of, share=0.10):
    """n files of random contents, share of them copies of an earlier file."""
    originals = []
    while t.made < n:
        if originals and t.rnd.random() < share:
            src, data = t.rnd.choice(originals)
            t.write(t.path(avoid=os.path.dirname(src)), data)
        else:
            data = t.rnd.randbytes(size_of())
            p = t.path()
            t.write(p, data)
            if data and len(originals) < 200000:
                originals.append((p, data))


def small(root, a, rnd):
    t = Tree(root, rnd, a.files or 100000)
    with_copies(t, a.files or 100000, lambda: rnd.randint(0, 64 * 1024))


def tiny(root, a, rnd):
    t = Tree(root, rnd, a.files or 100000)
    with_copies(t, a.files or 100000, lambda: rnd.randint(1, 256))


def equal(root, a, rnd):
    t = Tree(root, rnd, a.files or 50000)
    size = a.lo or 4096
    with_copies(t, a.files or 50000, lambda: size, share=0.02)


def large(root, a, rnd):
    n = a.files or 40
    lo, hi = a.lo or 10 * 10**6, a.hi or 50 * 10**6
    t = Tree(root, rnd, n, per_folder=10)
    sizes = set()
    for k in range(n // 2):
        size = rnd.randint(lo, hi)
        while size in sizes:
            size = rnd.randint(lo, hi)
        sizes.add(size)
        first, second = t.path(), t.path()
        with open(first, "wb") as f1, open(second, "wb") as f2:
            done = 0
            while done < size:
                chunk = bytearray(rnd.randbytes(min(MiB, size - done)))
                f1.write(chunk)
                if k % 2 == 0 and done == 0:
                    chunk[0] ^= 0x01
                if k % 2 == 1 and done + len(chunk) == size:
                    chunk[-1] ^= 0x01
                f2.write(chunk)
                done += len(chunk)


def run(root, a, rnd):
    n = a.files or 2000
    same = a.same if a.same is not None else 50
    t = Tree(root, rnd, n)
    head = rnd.randbytes(64 * 1024)
    common = head + rnd.randbytes(MiB - len(head))
    for i in range(n):
        t.write(t.path(), common if i < same else head + rnd.randbytes(MiB - len(head)))


def million(root, a, rnd):
    n = a.files or 1000000
    t = Tree(root, rnd, n, per_folder=100)
    shared = ["s%06d.txt" % i for i in range(max(1, n // 8))]  # each shared name about 4 times
    originals = []
    while t.made < n:
        name = rnd.choice(shared) if rnd.random() < 0.5 else None
        r = rnd.random()
        if r < 0.40:
            data = b""
        elif r < 0.46 and originals:
            data = rnd.choice(originals)
        else:
            data = rnd.randbytes(rnd.randint(1, 256))
            if len(originals) < 100000:
                originals.append(data)
        t.write(t.path(name), data)


def with_block(base, rnd, lo, hi):
    """base with one 4 KiB block, at a 4 KiB step in [lo, hi), made of random bytes."""
    at = rnd.randrange(lo // 4096, hi // 4096) * 4096
    return base[:at] + rnd.randbytes(4096) + base[at + 4096:]


def shared_block_run(t, rnd, n, size, lo, hi, same):
    """n files of `size` bytes alike but for one block in [lo, hi); `same` are copies."""
    base = rnd.randbytes(size)
    copy = with_block(base, rnd, lo, hi)
    for i in range(n):
        t.write(t.path(), copy if i < same else with_block(base, rnd, lo, hi))


def middle(root, a, rnd):
    n = a.files or 50
    size = MiB + 13
    t = Tree(root, rnd, n)
    shared_block_run(t, rnd, n, size, size // 4, 3 * size // 4, a.same or 0)


def deep(root, a, rnd):
    n = a.files or 31
    size = 8 * MiB
    t = Tree(root, rnd, n)
    shared_block_run(t, rnd, n, size, MiB, size - 4096, 2 if a.same is None else a.same)


def late(root, a, rnd):
    n = a.files or 50
    size = 3 * MiB // 2
    t = Tree(root, rnd, n)
    shared_block_run(t, rnd, n, size, MiB, size - 8192, 2 if a.same is None else a.same)


def mixed(root, a, rnd):
    n = a.files or 50010
    copies = 10 if a.same is None else a.same
    large = (n - copies) // 10
    small = n - copies - large
    t = Tree(root, rnd, n)
    sizes = rnd.sample(range(1000, 9001), max(1, small // 150))
    made_small = []
    for i in range(small):
        p = t.path()
        t.write(p, rnd.randbytes(sizes[i % len(sizes)]))
        if len(made_small) < copies:
            made_small.append(p)
    made_large = []
    for r in range((large + 49) // 50):
        size = MiB + 13 + r
        base = rnd.randbytes(size)
        for _ in range(min(50, large - 50 * r)):
            p = t.path()
            t.write(p, with_block(base, rnd, size // 4, 3 * size // 4))
            if len(made_large) < copies and len(made_large) <= r:
                made_large.append(p)
    for i in range(copies):
        src = (made_small if i % 2 == 0 else made_large)[i // 2]
        with open(src, "rb") as f:
            t.write(t.path(avoid=os.path.dirname(src)), f.read())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("shape", choices=["small", "tiny", "large", "run", "million", "middle", "deep", "late", "mixed", "equal"])
    ap.add_argument("dir")
    ap.add_argument("--files", type=int)
    ap.add_argument("--lo", type=int)
    ap.add_argument("--hi", type=int)
    ap.add_argument("--same", type=int)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    root = a.dir.rstrip("/")
    part = root + ".part"
    shutil.rmtree(part, ignore_errors=True)
    os.makedirs(part)
    globals()[a.shape](part, a, random.Random(a.seed))
    os.rename(part, root)


if __name__ == "__main__":
    main()
