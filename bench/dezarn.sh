#!/bin/sh
# dezarn against coreutils base64 -d and sharutils uudecode, each decoding the text of the
# same random file into a file of its own; throughput is decoded MB/s. dezarn runs with
# standard error to /dev/null and to a file (no terminal, so no progress display).
# BENCH_MB sets the size (200).
set -eu
. "$(dirname "$0")/lib.sh"
build_release
in=$(random_file "$mb")
bytes=$(wc -c < "$in")
out=$data/dezarn-out
mkdir -p "$out"

# The texts name the file decoded.bin: a link to the random file, so nothing is copied.
ln -sf "$in" "$data/decoded.bin"
for t in 4649 86~ 24~; do
    [ -s "$data/dezarn-$mb-$t.txt" ] || (cd "$data" && "$build/enzarn" "-$t" decoded.bin > "dezarn-$mb-$t.txt")
done
[ -s "$data/dezarn-$mb.b64" ] || base64 "$in" > "$data/dezarn-$mb.b64"
have_uu=0
if have uuencode; then
    have_uu=1
    [ -s "$data/dezarn-$mb.uu" ] || uuencode "$in" decoded.bin > "$data/dezarn-$mb.uu"
fi

# Every decoder's result is checked once before it is timed.
check() {
    cmp -s "$in" "$out/decoded.bin" || { echo "  ! $1 decoded something else" >&2; exit 1; }
    rm -f "$out/decoded.bin"
}
for t in 4649 86~ 24~; do
    (cd "$out" && "$build/dezarn" "$data/dezarn-$mb-$t.txt" > /dev/null 2>&1) && check "dezarn ($t)"
done
base64 -d "$data/dezarn-$mb.b64" > "$out/decoded.bin" && check "base64 -d"

results=$data/dezarn.tsv
: > "$results"
echo "decoding $mb MB of random bytes, each into a file:"
measure "$results" "base64 -d" "$bytes" "base64 -d '$data/dezarn-$mb.b64' > '$out/decoded.bin'"
if [ $have_uu = 1 ] && skip_missing uudecode sharutils; then
    uudecode -o "$out/decoded.bin" "$data/dezarn-$mb.uu" && check uudecode
    measure "$results" "uudecode" "$bytes" "uudecode -o '$out/decoded.bin' '$data/dezarn-$mb.uu'"
else
    skip_missing uuencode sharutils || true
fi
for t in 86~ 4649 24~; do
    measure "$results" "dezarn ($t), stderr to /dev/null" "$bytes" \
        "cd '$out' && '$build/dezarn' '$data/dezarn-$mb-$t.txt' > /dev/null 2> /dev/null"
    measure "$results" "dezarn ($t), stderr to a file" "$bytes" \
        "cd '$out' && '$build/dezarn' '$data/dezarn-$mb-$t.txt' > /dev/null 2> '$data/dezarn-err.txt'"
done
echo
report "$results" "base64 -d"

rm -f "$out/decoded.bin"
