#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# twinfold-scan in shell pipelines, as scripts use it: the paths of 'find -print0' read with
# --stdin0 find what the folder itself finds; the lists on standard output end their lines with
# LF (grep counts them, a read loop reads them); --json-lines is read a line at a time by a
# while loop; --cross-mounts enters a file system mounted below a target (when this machine
# lets the test mount one in a namespace of its own).
#
# Usage: scan_pipeline_test.sh TWINFOLD_SCAN
set -uo pipefail

scan=${1:?usage: scan_pipeline_test.sh TWINFOLD_SCAN}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/twinfold-pipeline.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export XDG_CACHE_HOME="$tmp/cache"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

t="$tmp/tree"
mkdir -p "$t/a/deep" "$t/b" "$t/with space" "$t/.hidden"
printf 'same\n' >"$t/a/one.txt"
printf 'same\n' >"$t/b/two.txt"
printf 'same\n' >"$t/with space/three.txt"
printf 'same\n' >"$t/a/new
line.txt"
printf 'same\n' >"$t/.hidden/four.txt"
head -c 5000 /dev/zero >"$t/a/deep/zeros.bin"
head -c 5000 /dev/zero >"$t/b/zeros copy.bin"
: >"$t/b/empty"

# ---- --stdin0 -------------------------------------------------------------------------------
# The same groups as the folder target gives, byte for byte (-0: one path per NUL).
direct=$("$scan" -q -d -0 "$t" | tr '\0' '\n' | LC_ALL=C sort)
find "$t" -type f -print0 | "$scan" -q -d -0 --stdin0 >"$tmp/piped"
status=${PIPESTATUS[1]}
piped=$(tr '\0' '\n' <"$tmp/piped" | LC_ALL=C sort)
[ "$status" = 0 ] || fail "find -print0 | twinfold-scan --stdin0 exited with status $status"
[ -n "$direct" ] || fail "the folder target found no duplicates"
[ "$direct" = "$piped" ] || fail "--stdin0 found"$'\n'"$piped"$'\n'"instead of"$'\n'"$direct"
[ "$direct" = "$piped" ] && ok "find -print0 | twinfold-scan --stdin0 finds what the folder finds"
# A path that names nothing is named, and the run goes on.
err=$( { printf '%s\0' "$t/a/one.txt" "$t/missing" "$t/b/two.txt"; } | "$scan" -q -d --stdin0 2>&1 >"$tmp/out")
status=$?
[ "$status" = 0 ] || fail "a missing path of standard input gave status $status"
[ "$err" = "twinfold-scan: standard input, path 2: no such file or folder: '$t/missing'" ] || fail "a missing path said: $err"
grep -q "two.txt" "$tmp/out" || fail "the run did not go on after a missing path"
[ "$status" = 0 ] && ok "a path of standard input that names nothing is named and the run goes on"

# ---- LF on standard output ------------------------------------------------------------------
count=$("$scan" -q -d "$t" | grep -c 'txt$')
[ "$count" = 4 ] || fail "grep -c 'txt\$' counted $count paths instead of 4 (one, two, three, four; the name with a newline is quoted)"
# (Into files: a reader that stops early, as head does, would end the writer by SIGPIPE.)
"$scan" -q "$t" >"$tmp/lf"
"$scan" -q --crlf "$t" >"$tmp/crlf"
grep -q $'\r' "$tmp/lf" && fail "standard output holds a CR without --crlf"
[ "$(head -1 "$tmp/crlf" | tail -c 2 | od -An -c | tr -d ' ')" = '\r\n' ] || fail "--crlf does not end the lines with CR LF"
[ "$(tr -d '\r' <"$tmp/crlf")" = "$(cat "$tmp/lf")" ] || fail "--crlf and the default differ in more than their CRs"
found=0
while IFS= read -r line; do
  case $line in
    $'\t'/*) [ -f "${line#$'\t'}" ] && found=$((found + 1)) ;;
  esac
done < <("$scan" -q -d "$t")
[ "$found" = 6 ] || fail "a read loop found $found of the listed files instead of 6"
[ "$count" = 4 ] && [ "$found" = 6 ] && ok "grep and a read loop read the lists of standard output"

# ---- --json-lines read by a line loop -------------------------------------------------------
groups=0 zeros=0 header=0 summary=0 lines=0 last=''
while IFS= read -r line; do
  lines=$((lines + 1))
  last=$line
  case $line in
    '{'*'}') ;;
    *) fail "line $lines is not one object: $line" ;;
  esac
  case $line in
    *'"type":"header"'*) [ "$lines" = 1 ] && header=1 ;;
    *'"type":"duplicateGroup"'*) groups=$((groups + 1)) ;;
    *'"type":"zeroLengthFile"'*) zeros=$((zeros + 1)) ;;
    *'"type":"summary"'*) summary=$lines ;;
  esac
done < <("$scan" -q --json-lines "$t")
[ "$header" = 1 ] || fail "the first line of --json-lines is not the header"
[ "$groups" = 2 ] || fail "--json-lines gave $groups duplicate groups instead of 2"
[ "$zeros" = 1 ] || fail "--json-lines gave $zeros zero-length files instead of 1"
[ "$summary" = "$lines" ] || fail "the summary is not the last line: $last"
case $last in *'"format":2'*) ;; *) fail "the summary names no format 2: $last" ;; esac
[ "$header$groups$zeros" = 121 ] && [ "$summary" = "$lines" ] && ok "a while loop reads --json-lines a line at a time"
if command -v jq >/dev/null; then
  paths=$("$scan" -q -d --json-lines "$t" | jq -r 'select(.type == "duplicateGroup") | .paths | length')
  [ "$(paste -sd' ' <<<"$paths")" = "5 2" ] || fail "jq read the groups' sizes as '$paths'"
fi

# ---- --cross-mounts -------------------------------------------------------------------------
mkdir -p "$tmp/m/mnt"
printf 'twin\n' >"$tmp/m/outside"
if unshare -m --propagation private true 2>/dev/null; then
  result=$(unshare -m --propagation private bash -c '
    mount -t tmpfs none "$1/mnt" || exit 99
    printf "twin\n" >"$1/mnt/inside"
    "$2" -q -d -0 "$1" | tr "\0" "\n" | grep -c . ; echo ---
    "$2" -q -d -0 --cross-mounts "$1" | tr "\0" "\n" | grep -c .
  ' mounting "$tmp/m" "$scan")
  if [ $? = 99 ]; then
    echo "note: no tmpfs can be mounted here; --cross-mounts is not tested"
  else
    [ "$(paste -sd' ' <<<"$result")" = "0 --- 2" ] || fail "without and with --cross-mounts: $(paste -sd' ' <<<"$result") instead of '0 --- 2'"
    [ "$(paste -sd' ' <<<"$result")" = "0 --- 2" ] && ok "--cross-mounts enters a mounted file system, and only then"
  fi
else
  echo "note: unshare -m is not allowed here; --cross-mounts is not tested"
fi

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
