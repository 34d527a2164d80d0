#!/bin/sh
# Installs the build into a temporary prefix and runs the installed programs: a round
# trip through all three, the manual pages where man looks for them, and the bash
# completion where bash-completion looks for it.
# usage: install_test.sh build-directory
set -eu
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zarn-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
for f in bin/enzarn bin/dezarn bin/dezarnx share/man/man1/enzarn.1.gz share/man/man1/dezarn.1.gz \
         share/man/man1/dezarnx.1.gz share/bash-completion/completions/enzarn \
         share/bash-completion/completions/dezarn share/bash-completion/completions/dezarnx; do
    [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
cd "$prefix"
printf 'hello\n' > hello.txt
bin/enzarn -24~ hello.txt > hello.zarn
mkdir a b
(cd a && ../bin/dezarn ../hello.zarn > /dev/null 2>&1)
cmp hello.txt a/hello.txt
bin/dezarnx -O b hello.zarn > /dev/null 2>&1
cmp hello.txt b/hello.txt
[ "$(bin/dezarnx -V < /dev/null 2>&1 | head -n 1)" = "dezarnx ver. 0.06" ]
for page in enzarn dezarn dezarnx; do
    gzip -t "share/man/man1/$page.1.gz"
    if command -v groff > /dev/null 2>&1; then
        warnings=$(gzip -dc "share/man/man1/$page.1.gz" | groff -ww -z -man -k -Tutf8 2>&1)
        [ -z "$warnings" ] || { echo "$page.1: $warnings"; exit 1; }
    fi
    if command -v mandoc > /dev/null 2>&1; then
        lint=$(gzip -dc "share/man/man1/$page.1.gz" | mandoc -T lint 2>&1)
        [ -z "$lint" ] || { echo "$page.1: $lint"; exit 1; }
    fi
done
for program in enzarn dezarn dezarnx; do
    bash -c '. "$1" && complete -p "$2"' sh "share/bash-completion/completions/$program" "$program" > /dev/null ||
        { echo "the completion installed as $program does not complete $program"; exit 1; }
done
[ ! -e share/doc ] && [ ! -e share/lintian ] || { echo "the package's own files were installed"; exit 1; }
echo "installed and ran in $prefix"
