#!/usr/bin/env bash
# Builds a tree that holds what breaks path-as-text duplicate finders, and checks that
# twinfold-scan, jdupes and fdupes find the same duplicate sets in it:
#   - names that are not valid UTF-8 ("caf\xe9.txt" and copies of it);
#   - a branch 1,200 folders deep (deeper than a low open-file limit), with copies at its bottom;
#   - a path longer than PATH_MAX (60 folders of 100-character names), with copies there.
#
#   bench/truth.sh [TREE]        (default bench/out/truth)
#
# twinfold-scan runs under `ulimit -n 256`. The sets are compared as sets of groups of paths
# (exact bytes); each tool's output is printed as a count of groups and files.
set -euo pipefail
cd "$(dirname "$0")/.."
tree="${1:-$PWD/bench/out/truth}"

TWINFOLD_BENCH_PEERS=1 bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j8 --target twinfold-scan >/dev/null
scan="$PWD/build/src/cli/twinfold-scan"

rm -rf "$tree"
python3 - "$tree" <<'PY'
import os, sys
root = os.fsencode(sys.argv[1])
os.makedirs(root)

def write(dirfd, name, data):
    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644, dir_fd=dirfd)
    os.write(fd, data)
    os.close(fd)

top = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
# Names that are not UTF-8, in two folders.
for d in (b"latin1", b"mixed \xff\xfe"):
    os.mkdir(d, dir_fd=top)
    fd = os.open(d, os.O_RDONLY | os.O_DIRECTORY, dir_fd=top)
    write(fd, b"caf\xe9.txt", b"coffee\n" * 100)
    write(fd, b"na\xefve \x80.bin", b"\x00\x01" * 3000)
    write(fd, b"plain.txt", b"unique in " + d)
    os.close(fd)
write(top, b"caf\xe9 copy.txt", b"coffee\n" * 100)

# A branch 1,200 folders deep.
fd = os.dup(top)
for i in range(1200):
    name = b"d%d" % (i % 10)
    os.mkdir(name, dir_fd=fd)
    nfd = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = nfd
    if i in (600, 1199):
        write(fd, b"deep.dat", b"deep contents\n" * 50)
        write(fd, b"deep-%d.dat" % i, b"level %d alone" % i)
os.close(fd)
write(top, b"shallow-deep.dat", b"deep contents\n" * 50)

# A path beyond PATH_MAX.
fd = os.dup(top)
for i in range(60):
    name = (b"%02d" % i) + b"L" * 98
    os.mkdir(name, dir_fd=fd)
    nfd = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = nfd
    if i in (30, 59):
        write(fd, b"long.dat", b"long path contents " * 200)
os.close(fd)
write(top, b"short-long.dat", b"long path contents " * 200)
os.close(top)
PY

python3 - "$scan" "$tree" <<'PY'
import os, subprocess, sys, tempfile
scan, tree = sys.argv[1], sys.argv[2]

def groups_blank_separated(out):
    groups, cur = [], []
    for line in out.split(b"\n"):
        if line == b"":
            if cur: groups.append(frozenset(cur)); cur = []
        else:
            cur.append(line)
    if cur: groups.append(frozenset(cur))
    return set(g for g in groups if len(g) > 1)

def twinfold():
    out = subprocess.run(["bash", "-c", 'ulimit -n 256; exec "$0" -d -q "$1"', scan, tree],
                         stdout=subprocess.PIPE, check=False).stdout
    if b"\r\n" in out:  # list files end their lines in CR LF
        out = out.replace(b"\r\n", b"\n")
    groups, cur = [], None
    for line in out.split(b"\n"):
        if line.startswith(b"\t"):
            cur.append(line[1:])
        else:
            if cur: groups.append(frozenset(cur))
            cur = [] if line and not line.startswith(b"Twinfold - ") else None
    if cur: groups.append(frozenset(cur))
    return set(g for g in groups if len(g) > 1)

def peer(cmd):
    p = subprocess.run(cmd + [tree], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return groups_blank_separated(p.stdout), p.stderr.decode(errors="replace").strip()

def short(p):
    """A path as printed: its length and its last 50 bytes, with the bytes that are not UTF-8 escaped."""
    rel = p[len(os.fsencode(tree)) + 1:] if p.startswith(os.fsencode(tree)) else p
    text = rel.decode("utf-8", "backslashreplace")
    return f"[{len(p)} bytes, {rel.count(b'/')} folders deep] ...{text[-50:]}" if len(text) > 50 else text

results = {"twinfold-scan -d": (twinfold(), "")}
results["jdupes -r"] = peer(["jdupes", "-r", "-q"])
results["fdupes -r"] = peer(["fdupes", "-r", "-q"])
ref = results["twinfold-scan -d"][0]
ok = True
for name, (sets, err) in results.items():
    files = sum(len(g) for g in sets)
    same = sets == ref
    ok &= same
    print(f"{name:18} {len(sets)} groups, {files} files" + ("" if same else "  DIFFERS") +
          (f"  (stderr: {err[:120]})" if err else ""))
    if not same:
        for g in sorted(sets ^ ref, key=lambda g: sorted(g)):
            print("   ", "only here:" if g in sets else "missing:  ", "; ".join(short(p) for p in sorted(g)))
sys.exit(0 if ok else 1)
PY
