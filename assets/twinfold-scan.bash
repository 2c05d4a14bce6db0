# SPDX-License-Identifier: GPL-3.0-or-later
# Bash completion for twinfold-scan: its options, files and folders for the targets, folders for
# -o/--output and --keep, and nothing for the values of --min-size, --max-size and --exclude. Installed as share/bash-completion/completions/twinfold-scan, where
# bash-completion loads it on the first Tab after the command's name; it also works sourced
# alone, without bash-completion.

# The options of 'twinfold-scan --help' (tests/package/completion_test.sh checks the list).
_twinfold_scan_options='-d --duplicates -z --zero-length -s --same-name -n --no-subfolders
    -o --output --stdin --stdin0 --min-size --max-size --exclude --no-hidden --cross-mounts
    --crlf --lf -0 --null --json --json-lines --csv -v --summary --trash --link --reflink
    --link-any-attributes --keep --keep-newest --keep-oldest --keep-first --dry-run --no-wait
    -q --quiet --no-cache --clear-cache -h --help -V --version'
# The options whose value is a folder.
_twinfold_scan_folder_options='-o --output --keep'
# The options whose value is something else (a size, a glob): nothing is offered for it.
_twinfold_scan_value_options='--min-size --max-size --exclude'

# _twinfold_scan_folders WORD: the folders whose names begin with WORD.
_twinfold_scan_folders()
{
    if declare -F _filedir >/dev/null; then
        local cur=$1
        _filedir -d
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$1")
    fi
}

# _twinfold_scan_targets WORD: the files and folders whose names begin with WORD.
_twinfold_scan_targets()
{
    if declare -F _filedir >/dev/null; then
        local cur=$1
        _filedir
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$1")
    fi
}

_twinfold_scan()
{
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev='' before=''
    ((COMP_CWORD >= 1)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    ((COMP_CWORD >= 2)) && before=${COMP_WORDS[COMP_CWORD - 2]}

    # After '--' every word is a target.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            _twinfold_scan_targets "$cur"
            return 0
        fi
    done

    local option
    # The value of a size or a glob: nothing to offer ('--exclude GLOB', '--exclude=GLOB').
    for option in $_twinfold_scan_value_options; do
        if [[ $prev == "$option" ]] || [[ $prev == = && $before == "$option" ]]; then
            return 0
        fi
    done

    # The folder of an option: '-o DIR', '--output DIR', and '--output=DIR', which bash splits
    # at the '=' into '--output', '=' and 'DIR'.
    for option in $_twinfold_scan_folder_options; do
        if [[ $prev == "$option" && $cur != = ]] || [[ $prev == = && $before == "$option" ]]; then
            _twinfold_scan_folders "$cur"
            return 0
        fi
        if [[ $cur == = && $prev == "$option" ]]; then
            _twinfold_scan_folders ''
            return 0
        fi
    done

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$_twinfold_scan_options" -- "$cur")
        return 0
    fi
    _twinfold_scan_targets "$cur"
    return 0
}

complete -F _twinfold_scan twinfold-scan
