#!/bin/bash
# Runs the bash completion of the three programs on a table of command lines, as bash
# hands them over (COMP_WORDS, COMP_CWORD), in a directory of known names: once with the
# completion alone, and once more with bash-completion loaded where it is installed.
# usage: completion_test.sh source-directory
set -u
completion=$(cd "$1" && pwd)/bash_completion/zarn
work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-completion-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir sub 'b dir'
touch -- a.txt -86~.bin

# Prints what completing the last of the given words offers, sorted, one per line.
offered() {
    (
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        COMPREPLY=()
        function=$(complete -p "$1" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
    )
}

failures=0
# check 'expected,comma-separated' word...: the last word is the one being completed.
check() {
    local expected got
    expected=$(tr , '\n' <<< "$1" | LC_ALL=C sort | paste -sd, -)
    shift
    got=$(offered "$@" | paste -sd, -)
    if [[ $got != "$expected" ]]; then
        echo "$mode: $* -> '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

table() {
    check '-24~,-4649,-86~,-86~.bin,--base-names,--checksum,--from=,--help,--mail,--mail=,--name=,--output=,--parts=,--to=,--utf8,--version' enzarn -
    check '-86~,-86~.bin'                          enzarn -86~
    check '-24~,-4649,-86~,-86~.bin,--base-names,--checksum,--from=,--mail,--mail=,--name=,--output=,--parts=,--to=,--utf8' enzarn a.txt -
    check '--mail,--mail='                         enzarn --ma
    check '--output='                              enzarn a.txt --ou
    check 'b dir,sub'                              enzarn --output =
    check 'b dir,sub'                              enzarn --output = ''
    check 'sub'                                    enzarn --output = s
    check 'shift_jis'                              enzarn --mail = sh
    check ''                                       enzarn --parts = '' 
    check '-24~'                                   enzarn -4649 a.txt -2
    check '-86~.bin,a.txt,b dir,sub'               enzarn -24~ ''
    check 'a.txt'                                  enzarn a

    check '-86~.bin,a.txt,b dir,sub'               dezarn ''
    check '-86~.bin,--help,--version'              dezarn -
    check ''                                       dezarn --help ''
    check ''                                       dezarn a.txt ''

    check '-/,-86~.bin,--help,--version,-O,-U,-V,-h,-k,-l,-m,-n,-p' dezarnx -
    check 'b dir,sub'                              dezarnx -O ''
    check 'b dir,sub'                              dezarnx -n -kO ''
    check '-86~.bin,a.txt,b dir,sub'               dezarnx -Osub ''
    check ''                                       dezarnx -p ''
    check '-/,-86~.bin,--help,--version,-O,-U,-V,-h,-k,-l,-m,-n,-p' dezarnx -O sub -p 2 -
    check '-/,-86~.bin,--help,--version,-O,-U,-V,-h,-k,-l,-m,-n,-p' dezarnx --help -
    check '-86~.bin'                               dezarnx a.txt -
    check '-86~.bin'                               dezarnx -- -
    check '-86~.bin'                               dezarnx - -
    check '-O'                                     dezarnx -k -O
    check 'a.txt'                                  dezarnx -O sub a
}

mode="completion alone"
# shellcheck source=/dev/null
source "$completion"
table

bash_completion=/usr/share/bash-completion/bash_completion
if [[ -r $bash_completion ]]; then
    mode="with bash-completion"
    # shellcheck source=/dev/null
    source "$bash_completion"
    source "$completion"
    table
else
    echo "note: bash-completion is not installed; its helpers were not tried"
fi

[[ $failures -eq 0 ]] || exit 1
echo "completion: every case passed"
