#!/bin/sh
# dezarnx against its peers on one random file (BENCH_MB, 200 by default): as uuencode
# (GNU uuencode) against GNU uudecode and uudeview, as zarn text of each type against
# coreutils base64 -d on its Base64 form, and a plain-text mail without an encoded file
# passed through to a redirected standard output against cat. Every decoder writes a real
# file below the scratch directory; throughput is per decoded byte (per mail byte for
# the pass-through).
set -eu
. "$(dirname "$0")/lib.sh"
build_release
[ -x "$build/dezarnx" ] || cmake --build "$build" -j4 >/dev/null
in=$(random_file "$mb")
bytes=$(wc -c < "$in")
out=$data/dezarnx-out
mkdir -p "$out"

# The inputs, made once a size.
uu=$data/random-${mb}MB.uu
[ -f "$uu" ] || { skip_missing uuencode sharutils && uuencode "$in" bench.bin > "$uu"; } || true
for t in 4649 86~ 24~; do
    f=$data/random-${mb}MB.$t.txt
    [ -f "$f" ] || "$build/enzarn" "-$t" "$in" > "$f"
done
b64=$data/random-${mb}MB.b64
[ -f "$b64" ] || base64 "$in" > "$b64"
mail=$data/mail-${mb}MB.txt
[ -f "$mail" ] || base64 -w 70 "$in" | sed 's/^\(.\{20\}\)/\1 /' | head -c "$bytes" > "$mail"
mail_bytes=$(wc -c < "$mail")

# dezarnx TYPE-LABEL INPUT: decodes INPUT into a fresh file below $out.
dezarnx() { echo "cd '$out' && rm -f * && '$build/dezarnx' '$2' > /dev/null 2>&1"; }
# io_alone INPUT: only what no decoder can avoid, reading INPUT and writing a file of the
# decoded size (zeros), in 64 KiB blocks (dezarnx writes its files in such blocks); the
# best any ratio can be.
io_alone() {
    echo "cd '$out' && rm -f * && dd if='$1' of=/dev/null bs=64k 2>/dev/null &&" \
         "dd if=/dev/zero of=io.bin bs=64k count=$bytes iflag=count_bytes 2>/dev/null"
}

results=$data/dezarnx-uu.tsv
: > "$results"
echo "uuencode, $mb MB decoded:"
if [ -f "$uu" ]; then
    measure "$results" "dezarnx" "$bytes" "$(dezarnx uu "$uu")"
    cmp -s "$out/bench.bin" "$in" || echo "  ! dezarnx decoded the uuencode wrongly"
    if skip_missing uudecode sharutils; then
        measure "$results" "uudecode" "$bytes" "cd '$out' && rm -f * && uudecode -o u.bin '$uu'"
    fi
    if skip_missing uudeview uudeview; then
        measure "$results" "uudeview -i" "$bytes" "cd '$out' && rm -f * && uudeview -i -q -p '$out/' '$uu' > /dev/null"
    fi
    measure "$results" "I/O alone (read, write)" "$bytes" "$(io_alone "$uu")"
    echo
    report "$results" uudecode
fi

results=$data/dezarnx-zarn.tsv
: > "$results"
echo
echo "zarn text, $mb MB decoded:"
for t in 4649 86~ 24~; do
    measure "$results" "dezarnx ($t)" "$bytes" "$(dezarnx "$t" "$data/random-${mb}MB.$t.txt")"
    cmp -s "$out/$(basename "$in" | cut -c1-8).bin" "$in" || echo "  ! dezarnx decoded $t wrongly"
done
measure "$results" "base64 -d" "$bytes" "cd '$out' && rm -f * && base64 -d '$b64' > b.bin"
measure "$results" "I/O alone (read 86~, write)" "$bytes" "$(io_alone "$data/random-${mb}MB.86~.txt")"
echo
report "$results" "base64 -d"

# Zarn text that mail re-encoded as UTF-8 (glibc's iconv from code page 932), against
# the Shift-JIS text it came from.
if have iconv; then
    results=$data/dezarnx-utf8.tsv
    : > "$results"
    echo
    echo "zarn text re-encoded as UTF-8, $mb MB decoded:"
    for t in 86~ 24~; do
        u=$data/random-${mb}MB.$t.utf8.txt
        [ -f "$u" ] || iconv -f CP932 -t UTF-8 "$data/random-${mb}MB.$t.txt" > "$u"
        measure "$results" "dezarnx ($t, Shift-JIS)" "$bytes" "$(dezarnx "$t" "$data/random-${mb}MB.$t.txt")"
        measure "$results" "dezarnx ($t, UTF-8)" "$bytes" "$(dezarnx "$t" "$u")"
        cmp -s "$out/$(basename "$in" | cut -c1-8).bin" "$in" || echo "  ! dezarnx decoded UTF-8 $t wrongly"
    done
    echo
    report "$results" "dezarnx (86~, Shift-JIS)"
else
    echo "  - iconv is not installed: the re-encoded text is skipped (Debian: libc-bin)"
fi

results=$data/dezarnx-text.tsv
: > "$results"
echo
echo "a $mb MB mail without an encoded file, to a redirected standard output:"
measure "$results" "dezarnx" "$mail_bytes" "cd '$out' && '$build/dezarnx' '$mail' > text.out 2> /dev/null"
cmp -s "$out/text.out" "$mail" || echo "  ! dezarnx changed the text"
measure "$results" "cat" "$mail_bytes" "cd '$out' && cat '$mail' > text.out"
echo
report "$results" cat
rm -rf "$out"
