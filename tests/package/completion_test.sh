#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The bash completion of twinfold-scan: sourced into a fresh bash, alone and after
# bash-completion's own functions, it completes the options --help lists, files and folders for
# targets, folders (never files) for -o/--output and --keep, and nothing for a size or a glob.
#
# Usage: completion_test.sh COMPLETION_FILE TWINFOLD_SCAN
set -uo pipefail

completion=${1:?usage: completion_test.sh COMPLETION_FILE TWINFOLD_SCAN}
scan=${2:?}
completion=$(cd "$(dirname "$completion")" && pwd)/$(basename "$completion")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/twinfold-completion.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A folder with sub-folders and files whose names begin alike.
tree="$tmp/tree"
mkdir -p "$tree/alpha/inner" "$tree/album one" "$tree/beta" "$tree/-dash" "$tree/.hidden"
: >"$tree/alpine.txt"
: >"$tree/beta.txt"
: >"$tree/alpha/inner.txt"

# complete_words MODE WORD...: the completions of the last word of the command line
# 'WORD...', one a line, sorted. MODE 'alone' sources the completion only, 'bash-completion'
# loads bash-completion first.
complete_words() {
  local mode=$1
  shift
  (cd "$tree" && env -i PATH="$PATH" HOME="$tmp" LC_ALL=C MODE="$mode" COMPLETION="$completion" \
    bash --norc --noprofile -c '
      if [ "$MODE" = bash-completion ]; then . /usr/share/bash-completion/bash_completion; fi
      . "$COMPLETION"
      COMP_WORDS=("$@")
      COMP_CWORD=$(($# - 1))
      COMP_LINE="$*"
      COMP_POINT=${#COMP_LINE}
      spec=$(complete -p twinfold-scan) || { echo "no completion for twinfold-scan" >&2; exit 1; }
      function=$(sed -E "s/.*-F ([^ ]+) .*/\1/" <<<"$spec")
      "$function" twinfold-scan "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
      printf "%s\n" "${COMPREPLY[@]}"
    ' complete "$@") | sed 's:/$::' | LC_ALL=C sort
}

# The options --help lists (the indented lines that begin with a dash, up to their description).
help_options=$("$scan" --help | sed -nE 's/^ +(-.*)$/\1/p' | sed -E 's/  +.*$//' |
  grep -oE -- '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' | sed -E 's/^[ ,]//' | LC_ALL=C sort -u |
  paste -sd';')
[ -n "$help_options" ] || fail "found no options in twinfold-scan --help"

modes=(alone)
if [ -f /usr/share/bash-completion/bash_completion ]; then
  modes+=(bash-completion)
else
  echo "note: bash-completion is not installed; the completion is tested alone only"
fi

# expect NAME COMPLETIONS WORD...: completing the last WORD gives COMPLETIONS, sorted and
# separated by ';' (empty for none), in every mode.
expect() {
  local name=$1 expected=$2 mode got
  shift 2
  for mode in "${modes[@]}"; do
    got=$(complete_words "$mode" "$@" | paste -sd';')
    if [ "$got" = "$expected" ]; then
      echo "ok ($mode): $name"
    else
      fail "($mode) $name: completing '$*' gave '$got' instead of '$expected'"
    fi
  done
}

expect "every option after a dash" "$help_options" twinfold-scan -
expect "a long option by its beginning" "--no-subfolders" twinfold-scan --no-s
expect "every long option of a beginning" "--no-cache;--no-hidden;--no-subfolders;--no-wait" twinfold-scan --no
expect "an option after another" "--duplicates" twinfold-scan -d --dup
expect "files and folders for a target" "album one;alpha;alpine.txt" twinfold-scan al
expect "every file and folder for an empty word" "-dash;.hidden;album one;alpha;alpine.txt;beta;beta.txt" twinfold-scan -d ""
expect "a hidden folder when its dot is typed" ".hidden" twinfold-scan .h
expect "a file and a folder inside a folder" "alpha/inner;alpha/inner.txt" twinfold-scan alpha/
expect "the folder of -o" "album one;alpha" twinfold-scan -o al
expect "the folder of --output" "beta" twinfold-scan -q --output b
expect "the folder of --output=" "beta" twinfold-scan --output = b
expect "the folder of --keep" "album one;alpha" twinfold-scan --trash --keep al
expect "every folder right after --output=" "-dash;.hidden;album one;alpha;beta" twinfold-scan --output =
expect "targets only after --" "-dash" twinfold-scan -d -- -
expect "a file for a target" "alpine.txt" twinfold-scan alpine.t
expect "nothing for a name that matches nothing" "" twinfold-scan gamma
expect "folders, not files, for --keep" "alpha" twinfold-scan --keep alp
expect "nothing for a size" "" twinfold-scan --min-size 1
expect "nothing for a glob" "" twinfold-scan --exclude al
expect "nothing for a glob after =" "" twinfold-scan --exclude = al
expect "the options of standard input by their beginning" "--stdin;--stdin0" twinfold-scan --std

[ "$failures" = 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo PASS
