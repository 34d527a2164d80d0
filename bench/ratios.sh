#!/bin/sh
# Every decoder against its peer and against its I/O floor, and enzarn against base64 and
# cat of its own output, on one random file (BENCH_MB, 200 by default), as ratios: each
# the median of BENCH_RUNS rounds (7) in which the two commands run in turn. Every decoder
# writes a real file, into memory-backed storage where the machine has it, so that
# writeback does not blur the figures; it starts each run in an empty directory.
#
# The I/O floor of a decoder reads the encoded text in 128 KiB blocks and writes as many
# bytes as it decodes in 64 KiB blocks, with dd, and does nothing else.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build_release
in=$(random_file "$mb")
bytes=$(wc -c < "$in")
out=$data/ratios-out
fresh="rm -rf '$out' && mkdir '$out'"

# The encoded texts name the file decoded.bin: a link to the random file.
ln -sf "$in" "$data/decoded.bin"
text() { echo "$data/ratios-$mb.$1"; }
for t in 4649 86~ 24~; do
    [ -s "$(text "$t")" ] || (cd "$data" && "$build/enzarn" "-$t" decoded.bin > "$(text "$t")")
done
[ -s "$(text b64)" ] || base64 "$in" > "$(text b64)"
have_uu=0
if skip_missing uuencode sharutils; then
    have_uu=1
    [ -s "$(text uu)" ] || (cd "$data" && uuencode decoded.bin decoded.bin > "$(text uu)")
fi

# Every decoder's result is checked once before it is timed.
check() {
    sh -c "$fresh"
    (cd "$out" && sh -c "$2") > /dev/null 2>&1 || true
    cmp -s "$in" "$out/${3:-decoded.bin}" || { echo "  ! $1 decoded something else" >&2; exit 1; }
}
for t in 4649 86~ 24~; do
    check "dezarn ($t)" "'$build/dezarn' '$(text "$t")'"
    check "dezarnx ($t)" "'$build/dezarnx' '$(text "$t")'"
done
[ $have_uu = 0 ] || check "dezarnx (uuencode)" "'$build/dezarnx' '$(text uu)'"

results=$data/ratios.tsv
: > "$results"
# pair JOB LABEL COMMAND OTHER_LABEL OTHER_COMMAND peer|floor: both run in $out.
pair() {
    python3 "$here/measure.py" pair "$results" "$1" "$2" "cd '$out' && $3" "$4" "cd '$out' && $5" "$6" "$fresh"
}
# floor TEXT BYTES: the I/O floor of decoding TEXT into BYTES bytes.
floor() {
    echo "dd if='$1' of=/dev/null bs=128k 2>/dev/null && dd if=/dev/zero of=floor.bin bs=64k count=$2 iflag=count_bytes 2>/dev/null"
}
quiet="> /dev/null 2> /dev/null"
# enzarn TYPE: the text of the random file, as made above. The encoders write to
# /dev/null, as does cat of enzarn's output: zarn text is twice the bytes of Base64, so
# only the work before the write compares.
enzarn() { echo "cd '$data' && '$build/enzarn' -$1 decoded.bin > /dev/null"; }

echo "$mb MB of random bytes, every decoder writing a file $where (the encoders to /dev/null); $(nproc) processors, $(uname -m):"
for t in 86~ 4649 24~; do
    f=$(text "$t")
    if [ "$t" = 86~ ]; then
        pair "$t" dezarn "'$build/dezarn' '$f' $quiet" "base64 -d" "base64 -d '$(text b64)' > b.bin" peer
    fi
    pair "$t" dezarn "'$build/dezarn' '$f' $quiet" "I/O floor" "$(floor "$f" "$bytes")" floor
    if [ "$t" = 86~ ]; then
        pair "$t" dezarnx "'$build/dezarnx' '$f' $quiet" "base64 -d" "base64 -d '$(text b64)' > b.bin" peer
    fi
    pair "$t" dezarnx "'$build/dezarnx' '$f' $quiet" "I/O floor" "$(floor "$f" "$bytes")" floor
done
if [ $have_uu = 1 ]; then
    f=$(text uu)
    if skip_missing uudecode sharutils; then
        pair uuencode dezarnx "'$build/dezarnx' '$f' $quiet" "uudecode" "uudecode -o u.bin '$f'" peer
    fi
    if skip_missing uudeview uudeview; then
        pair uuencode dezarnx "'$build/dezarnx' '$f' $quiet" "uudeview -i" "uudeview -i -q -p '$out/' '$f' > /dev/null" peer
    fi
    pair uuencode dezarnx "'$build/dezarnx' '$f' $quiet" "I/O floor" "$(floor "$f" "$bytes")" floor
fi
for t in 86~ 4649 24~; do
    if [ "$t" = 86~ ]; then
        pair "encode $t" "enzarn -$t" "$(enzarn "$t")" "base64" "base64 '$in' > /dev/null" peer
    fi
    pair "encode $t" "enzarn -$t" "$(enzarn "$t")" "cat of its output" "cat '$(text "$t")' > /dev/null" floor
done
echo
python3 "$here/measure.py" pairs "$results"
rm -rf "$out"
