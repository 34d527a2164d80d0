#!/bin/sh
# Every path of the three programs against its I/O floor and its best peer, in one table:
# the zarn decoders, uuencode, xxencode and yEnc, MIME attachments in base64 and
# quoted-printable, encoded text parts holding encoded files, a mailbox of many small
# mails and as many mails in files of their own, and the encoders. One random file
# (BENCH_MB, 200 by default) is the data of every path.
#
# Each figure is the median of BENCH_RUNS rounds (7); in each round ours, the floor and
# the peer run in turn, the order turning round from one round to the next, each pinned
# to the same processor (BENCH_CPU, 2 by default) and each starting in an empty output
# directory in memory-backed storage where the machine has it.
#
# The I/O floor (bench/io_floor.cpp) reads the same input in 128 KiB blocks and writes
# the same output files, each its size in 64 KiB blocks, doing nothing else. The yEnc
# peer is node's yencode package where it is installed in BENCH_YENCODE (a directory
# holding node_modules/yencode: `npm install yencode` there).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
build_release
# The floor is this tree's, also when BUILD names another build to time.
floor_program=$top/build/bench/io_floor
[ -x "$floor_program" ] || cmake --build "$top/build" --target io_floor >/dev/null
cpu=${BENCH_CPU:-2}
pin="taskset -c $cpu"
have taskset || pin=""
in=$(random_file "$mb")
bytes=$(wc -c < "$in")
out=$data/ratios-out
fresh="rm -rf '$out' && mkdir '$out'"
quiet="> /dev/null 2> /dev/null"

# The inputs, made once a size; the texts name the file decoded.bin, a link to the data.
ln -sf "$in" "$data/decoded.bin"
text() { echo "$data/ratios-$mb.$1"; }
for t in 4649 86~ 24~; do
    [ -s "$(text "$t")" ] || (cd "$data" && "$build/enzarn" "-$t" decoded.bin > "$(text "$t")")
done
[ -s "$(text b64)" ] || base64 "$in" > "$(text b64)"
skip_missing uuencode sharutils || exit 1
skip_missing uuenview uudeview || exit 1
[ -s "$(text uu)" ] || (cd "$data" && uuencode decoded.bin decoded.bin > "$(text uu)")
[ -s "$(text xx)" ] || (cd "$data" && cp "$in" decoded.copy && uuenview -x decoded.copy |
                        sed 's/decoded\.copy/decoded.bin/' > "$(text xx)"; rm -f decoded.copy)
[ -s "$(text yenc)" ] || (cd "$data" && uuenview -y decoded.bin > "$(text yenc)")
if [ ! -s "$(text yenc100)" ]; then
    rm -rf "$data/parts" && mkdir "$data/parts" && cp "$in" "$data/parts/decoded.bin"
    (cd "$data/parts" && uuenview -y "-$(( (bytes / 128 + 99) / 100 ))" -o decoded.bin && cat decoded.[0-9]* > "$(text yenc100)")
    rm -rf "$data/parts"
fi
mail() { python3 "$here/mail_inputs.py" "$@"; }
b64mail=$data/ratios-$mb.b64.eml
[ -s "$b64mail" ] || { printf 'From: sender@example.com\nMIME-Version: 1.0\nContent-Type: application/octet-stream; name="decoded.bin"\nContent-Transfer-Encoding: base64\n\n'; base64 -w 76 "$in"; } > "$b64mail"
[ -s "$b64mail.body" ] || base64 -w 76 "$in" > "$b64mail.body"
qpmail=$data/ratios-$mb.qp.eml
[ -s "$qpmail" ] || mail qp-attachment "$in" "$qpmail"
b64text=$data/ratios-$mb.b64text.eml
[ -s "$b64text" ] || mail base64-text "$in" "$b64text" "$(text 86~)"
qptext=$data/ratios-$mb.qptext.eml
[ -s "$qptext" ] || mail qp-text "$in" "$qptext" "$(text uu)"
mbox=$data/ratios-$mb.mbox
[ -s "$mbox" ] || mail mailbox "$in" "$mbox"
emls=$data/ratios-$mb.emls
[ -s "$emls.floor" ] || mail eml "$in" "$emls"

# Every path's result is checked once before it is timed.
check() {
    sh -c "$fresh"
    (cd "$out" && sh -c "$2") > /dev/null 2>&1 || true
    cmp -s "$in" "$out/${3:-decoded.bin}" || { echo "  ! $1 decoded something else" >&2; exit 1; }
}
for t in 4649 86~ 24~; do
    check "dezarn ($t)" "'$build/dezarn' '$(text "$t")'"
    check "dezarnx ($t)" "'$build/dezarnx' '$(text "$t")'"
done
for f in uu xx yenc yenc100; do check "dezarnx -m ($f)" "'$build/dezarnx' -m '$(text $f)'"; done
check "dezarnx -m (base64)" "'$build/dezarnx' -m '$b64mail'"
check "dezarnx -m (quoted-printable)" "'$build/dezarnx' -m '$qpmail'" big.bin
check "dezarnx -m (base64 text)" "'$build/dezarnx' -m '$b64text'"
check "dezarnx -m (quoted-printable text)" "'$build/dezarnx' -m '$qptext'"

results=$data/ratios.tsv
: > "$results"
# path NAME OURS FLOOR_STEPS [PEER_LABEL PEER]: each run in $out, pinned.
path() {
    name=$1 ours=$2 steps=$3
    shift 3
    if [ $# -eq 2 ]; then
        python3 "$here/measure.py" path "$results" "$name" "$fresh" "cd '$out' && $pin $ours" \
            "cd '$out' && $pin '$floor_program' $steps" "$1" "cd '$out' && $pin $2"
    else
        python3 "$here/measure.py" path "$results" "$name" "$fresh" "cd '$out' && $pin $ours" \
            "cd '$out' && $pin '$floor_program' $steps"
    fi
}
decode() { echo "r '$1' w decoded.bin $bytes"; }
x() { echo "'$build/dezarnx' $* $quiet"; }

echo "$mb MB of random bytes, every decoder writing its files $where (the encoders to /dev/null)."
echo "$(nproc) processors, $(uname -m), pinned to processor $cpu; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for t in 86~ 4649 24~; do
    path "dezarn $t" "'$build/dezarn' '$(text "$t")' $quiet" "$(decode "$(text "$t")")" \
        "base64 -d" "base64 -d '$(text b64)' > b.bin"
    path "dezarnx $t" "$(x "'$(text "$t")'")" "$(decode "$(text "$t")")" "base64 -d" "base64 -d '$(text b64)' > b.bin"
done
path "dezarnx uuencode" "$(x "'$(text uu)'")" "$(decode "$(text uu)")" "uudecode" "uudecode -o u.bin '$(text uu)'"
path "dezarnx -m uuencode" "$(x -m "'$(text uu)'")" "$(decode "$(text uu)")" "uudecode" "uudecode -o u.bin '$(text uu)'"
path "dezarnx -m xxencode" "$(x -m "'$(text xx)'")" "$(decode "$(text xx)")" \
    "uudeview -i" "uudeview -i -q -p '$out/' '$(text xx)' > /dev/null"
yencode_dir=${BENCH_YENCODE:-/tmp/yencode-peer}
for y in yenc yenc100; do
    label="dezarnx -m yEnc, one part"
    [ $y = yenc ] || label="dezarnx -m yEnc, 100 parts"
    if [ -d "$yencode_dir/node_modules/yencode" ] && have node; then
        path "$label" "$(x -m "'$(text $y)'")" "$(decode "$(text $y)")" \
            "node yencode" "env NODE_PATH='$yencode_dir/node_modules' node '$here/yencode_peer.js' '$(text $y)' y.bin"
    else
        path "$label" "$(x -m "'$(text $y)'")" "$(decode "$(text $y)")" \
            "uudeview -i" "uudeview -i -q -p '$out/' '$(text $y)' > /dev/null"
    fi
done
path "dezarnx -m base64 attachment" "$(x -m "'$b64mail'")" "$(decode "$b64mail")" \
    "base64 -d (the body)" "base64 -d '$b64mail.body' > b.bin"
path "dezarnx -m quoted-printable attachment" "$(x -m "'$qpmail'")" "r '$qpmail' w big.bin $bytes" \
    "a2b_qp (the body)" "python3 -c 'import binascii,sys; open(\"q.bin\",\"wb\").write(binascii.a2b_qp(open(sys.argv[1],\"rb\").read()))' '$qpmail.body'"
path "dezarnx -m base64 text part of zarn text" "$(x -m "'$b64text'")" "$(decode "$b64text")" \
    "base64 -d (the body)" "base64 -d '$b64text.body' > b.bin"
path "dezarnx -m quoted-printable text part of uuencode" "$(x -m "'$qptext'")" "$(decode "$qptext")"
path "dezarnx -m mailbox of 100,000 mails" "$(x -m "'$mbox'")" "-f '$mbox.floor'" \
    "ripmime" "ripmime -i '$mbox' -d '$out' > /dev/null 2>&1"
path "dezarnx -m 100,000 mails as '*.eml'" "$(x -m "'$emls/*.eml'")" "-f '$emls.floor'" \
    "munpack" "find '$emls' -name '*.eml' | xargs munpack -q -C '$out' > /dev/null 2>&1"
for t in 86~ 4649 24~; do
    if [ "$t" = 86~ ]; then
        path "enzarn -$t" "'$build/enzarn' -$t '$data/decoded.bin' > /dev/null" "r '$(text "$t")'" \
            "base64" "base64 '$in' > /dev/null"
    else
        path "enzarn -$t" "'$build/enzarn' -$t '$data/decoded.bin' > /dev/null" "r '$(text "$t")'"
    fi
done
echo
python3 "$here/measure.py" paths "$results"
echo "(medians of ${BENCH_RUNS:-7} rounds; the encoders' floor reads their output, as cat of it would)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf "$out"
