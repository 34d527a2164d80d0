#!/bin/sh
# Builds the Debian package and checks it with lintian; then, as root, installs it with
# dpkg, runs what it installed (a round trip through the three programs, the manual pages,
# the bash completion) and removes it again, checking that nothing of it stays behind.
# Without root the package is built and checked but the machine is left alone. This test
# changes the machine, so ctest never runs it; .ci/run does.
# usage: tests/package_test.sh [build-directory]   (default: build-package)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-package}
package=zarn-tools
programs="enzarn dezarn dezarnx"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DZARN_TESTS=OFF > /dev/null
cmake --build "$build" -j4 > /dev/null
rm -f "$build"/${package}_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
deb=$(ls "$build"/${package}_*.deb)
lintian --fail-on error,warning "$deb"
echo "lintian: $(basename "$deb") has no error and no warning"

if [ "$(id -u)" -ne 0 ]; then
    echo "note: not root, so the package was not installed; run this as root to try dpkg -i and dpkg -r"
    exit 0
fi

status() { dpkg-query -W -f='${db:Status-Status}' "$package" 2> /dev/null || echo not-installed; }
[ "$(status)" = not-installed ] || { echo "$package is on this machine already ($(status)): dpkg -r $package first"; exit 1; }
# dpkg replaces a file that no package owns without asking, and dpkg -r would then take it.
for path in $(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }'); do
    [ ! -e "$path" ] || { echo "$path exists already; this test would replace it"; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zarn-package-XXXXXX")
cleanup() {
    [ "$(status)" = not-installed ] || dpkg -r "$package" > /dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
dpkg -i "$deb" > /dev/null
[ "$(status)" = installed ] || { echo "dpkg -i did not install $package"; exit 1; }
dpkg -L "$package" | grep -v '^/\.$' > "$work/files"

for program in $programs; do
    [ "$(command -v "$program")" = "/usr/bin/$program" ] || { echo "$program is not /usr/bin/$program"; exit 1; }
    page=/usr/share/man/man1/$program.1.gz
    [ -f "$page" ] || { echo "no manual page $page"; exit 1; }
    if command -v man > /dev/null 2>&1; then
        [ "$(man -w "$program")" = "$page" ] || { echo "man does not find $page"; exit 1; }
    fi
    completion=/usr/share/bash-completion/completions/$program
    bash -c '. "$1" && complete -p "$2"' sh "$completion" "$program" > /dev/null ||
        { echo "$completion does not complete $program"; exit 1; }
done

# A round trip through the installed programs.
cd "$work"
cp "$root/examples/greeting.txt" "$root/examples/mail.txt" .
enzarn -24~ greeting.txt > greeting.zarn
mkdir dezarn-out dezarnx-out
(cd dezarn-out && dezarn ../greeting.zarn > /dev/null 2>&1)
cmp greeting.txt dezarn-out/greeting.txt
dezarnx -O dezarnx-out mail.txt > /dev/null 2>&1
cmp "$root/examples/greeting.txt" dezarnx-out/greeting.txt
cmp "$root/examples/notes.txt" dezarnx-out/notes.txt
echo "dpkg -i: the programs, manual pages and completion are installed, and the programs run"

dpkg -r "$package" > /dev/null
[ "$(status)" = not-installed ] || { echo "after dpkg -r, $package is $(status)"; exit 1; }
# What stays must be a directory that other files still need.
left=""
while IFS= read -r path; do
    if [ -L "$path" ] || { [ -e "$path" ] && [ ! -d "$path" ]; }; then
        left="$left $path"
    elif [ -d "$path" ] && [ -z "$(ls -A "$path")" ] && ! dpkg -S "$path" > /dev/null 2>&1; then
        left="$left $path"
    fi
done < "$work/files"
[ -z "$left" ] || { echo "left behind by dpkg -r:$left"; exit 1; }
echo "dpkg -r: nothing of $package is left"
