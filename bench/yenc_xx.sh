#!/bin/sh
# dezarnx -m on yEnc and xxencode: one random file (BENCH_MB, 200 by default) as yEnc in
# one part and in 100 parts and as xxencode, all encoded by uuenview, against uudeview -i
# on the same files and against dezarnx's uuencode path on the same data. Every decoder
# writes a real file; throughput is per decoded byte.
set -eu
. "$(dirname "$0")/lib.sh"
build_release
skip_missing uuenview uudeview || exit 0
in=$(random_file "$mb")
bytes=$(wc -c < "$in")
out=$data/yenc-xx-out
mkdir -p "$out"

# The inputs, made once a size.
cp -f "$in" "$data/bench.bin"
one=$data/random-${mb}MB.yenc
[ -f "$one" ] || (cd "$data" && uuenview -y bench.bin > "$one")
many=$data/random-${mb}MB.100.yenc
if [ ! -f "$many" ]; then
    lines=$(( (bytes / 128 + 99) / 100 ))
    rm -rf "$data/parts" && mkdir -p "$data/parts" && cp "$data/bench.bin" "$data/parts/"
    (cd "$data/parts" && uuenview -y "-$lines" -o bench.bin && cat bench.[0-9]* > "$many") && rm -rf "$data/parts"
fi
xx=$data/random-${mb}MB.xx
[ -f "$xx" ] || (cd "$data" && uuenview -x bench.bin > "$xx")
uu=$data/random-${mb}MB.uu
[ -f "$uu" ] || { skip_missing uuencode sharutils && uuencode "$in" bench.bin > "$uu"; } || true

dezarnx() { echo "cd '$out' && rm -f * && '$build/dezarnx' $1 '$2' > /dev/null 2>&1"; }
uudeview() { echo "cd '$out' && rm -f * && uudeview -i -q -p '$out/' '$1' > /dev/null 2>&1"; }
check() { cmp -s "$out/bench.bin" "$in" || echo "  ! $1 decoded wrongly"; }

results=$data/yenc-xx.tsv
: > "$results"
echo "yEnc and xxencode, $mb MB decoded, every decoder writing its file $where:"
measure "$results" "dezarnx -m (yEnc, one part)" "$bytes" "$(dezarnx -m "$one")"; check "yEnc (one part)"
measure "$results" "dezarnx -m (yEnc, 100 parts)" "$bytes" "$(dezarnx -m "$many")"; check "yEnc (100 parts)"
measure "$results" "dezarnx -m (xxencode)" "$bytes" "$(dezarnx -m "$xx")"; check xxencode
if [ -f "$uu" ]; then
    measure "$results" "dezarnx (uuencode)" "$bytes" "$(dezarnx -/ "$uu")"; check "dezarnx"
    measure "$results" "dezarnx -m (uuencode)" "$bytes" "$(dezarnx -m "$uu")"; check "dezarnx -m"
fi
if skip_missing uudeview uudeview; then
    measure "$results" "uudeview -i (yEnc, one part)" "$bytes" "$(uudeview "$one")"
    measure "$results" "uudeview -i (yEnc, 100 parts)" "$bytes" "$(uudeview "$many")"
    measure "$results" "uudeview -i (xxencode)" "$bytes" "$(uudeview "$xx")"
    [ -f "$uu" ] && measure "$results" "uudeview -i (uuencode)" "$bytes" "$(uudeview "$uu")"
fi
echo
report "$results" "dezarnx (uuencode)"
