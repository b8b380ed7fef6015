#!/bin/bash
# zorm's completion for bash, run as bash runs it: each case is a command
# line with its last word being completed, and what must be offered. Words
# that look like commands are only ever matched, never run.
# Usage: completion_test.sh COMPLETION_FILE
# The file names that look like commands are meant to be taken literally.
# shellcheck disable=SC2016
set -euo pipefail
completion=$1
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
cd "$scratch"
mkdir 'dir one' results
touch 'a file.json' 'x$(touch pwned)' 'results/result.json'

# shellcheck source=/dev/null
source "$completion"

failures=0

# The words as one line, "|" between them, in byte order: paths come from
# compgen in the folder's order.
sorted_words() {
    if (($# > 0)); then printf '%s\n' "$@" | LC_ALL=C sort | paste -sd '|'; fi
}

# expect OFFERED WORD...: completing the command line WORD... offers the
# words of OFFERED ("|" between them). As bash does, "--out=d" is given as
# the words "--out", "=" and "d".
expect() {
    local expected
    IFS='|' read -ra expected <<<"$1"
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _zorm
    local offered wanted
    offered=$(sorted_words "${COMPREPLY[@]}")
    wanted=$(sorted_words "${expected[@]}")
    if [[ $offered != "$wanted" ]]; then
        echo "FAIL: completing \"$*\" offers \"$offered\", not \"$wanted\"" >&2
        failures=$((failures + 1))
    fi
}

expect 'run' zorm ru
expect '--repeat' zorm run --rep
expect '--quiet' zorm run --qu
expect 'run|plot|net|verify|compare|report|export|archive' zorm ''
expect '--markdown' zorm report results --mark
expect 'add|list|show|export|trend|check|hosts|check-store|floor' zorm archive ''
expect '--tag' zorm archive add --ta
expect '--help|--version|--bash-completion' zorm --
expect 'analyzer-f64|analyzer-f32' zorm run analyzer-f
expect 'analyzer-i64|analyzer-i16|analyzer-i32' zorm run --repeat 3 analyzer-i
expect 'analyzer-i64|analyzer-f64|analyzer-f32|analyzer-i16|analyzer-i32' zorm run ''
expect 'none' zorm run --cpu ''
expect 'standard|fine' zorm run --clock ''
expect 'fine' zorm run --clock f
expect '' zorm run --repeat ''
expect '' zorm run --memory 2
expect '-h|--help|-o|--size' zorm plot -
expect '--json' zorm compare a b --j
expect 'csv' zorm compare a b --format c
expect 'csv|markdown|bmf|json' zorm export results --format ''
expect '--runs' zorm export results --r
expect 'dir one|results' zorm run --out ''
expect 'dir one' zorm run --out = d
expect 'dir one|results' zorm run --programs-dir '='
expect 'a file.json|dir one|results|x$(touch pwned)' zorm verify ''
expect 'results/result.json' zorm compare results/r
expect 'x$(touch pwned)' zorm net 'x$'
expect '' zorm verify '$(touch pwned)'
expect '' zorm run '`touch pwned`'

if [[ -e pwned ]]; then
    echo "FAIL: a word of the command line was run" >&2
    failures=$((failures + 1))
fi
((failures == 0)) || exit 1
echo "zorm's completion: every case offered what it should"
