#!/bin/sh
# enzarn against coreutils base64, sharutils uuencode and cat of its own output (the I/O
# floor), on one random file; throughput is input MB/s. BENCH_MB sets the size (200).
set -eu
. "$(dirname "$0")/lib.sh"
build_release
in=$(random_file "$mb")
bytes=$(wc -c < "$in")
results=$data/enzarn.tsv
: > "$results"
echo "enzarn, $mb MB random input, output to /dev/null:"
for t in 4649 86~ 24~; do
    "$build/enzarn" "-$t" "$in" > "$data/enzarn-$t.txt"
    measure "$results" "enzarn -$t" "$bytes" "'$build/enzarn' -$t '$in' > /dev/null"
    measure "$results" "cat of enzarn -$t output (floor)" "$bytes" "cat '$data/enzarn-$t.txt' > /dev/null"
done
measure "$results" "base64" "$bytes" "base64 '$in' > /dev/null"
if skip_missing uuencode sharutils; then
    measure "$results" "uuencode" "$bytes" "uuencode '$in' x > /dev/null"
fi
echo
report "$results" base64

# The sending side, each against enzarn's own time without its switches, the two run in
# turn: parts and mail are to stay within 1.2x of it. Files go where the data is.
pairs=$data/enzarn-sending.tsv
: > "$pairs"
parts=$data/enzarn-parts
send() { python3 "$here/measure.py" pair "$pairs" "$@"; }
plain="'$build/enzarn' '$in' > /dev/null"
echo
echo "enzarn on the sending side, $mb MB random input, against itself without the switches:"
send "86~" "--parts=64k" "'$build/enzarn' --parts=64k '$in' > /dev/null" "enzarn" "$plain" floor
send "86~" "--mail (ISO-2022-JP)" "'$build/enzarn' --mail '$in' > /dev/null" "enzarn" "$plain" floor
send "86~" "--parts=64k --mail" "'$build/enzarn' --parts=64k --mail '$in' > /dev/null" "enzarn" "$plain" floor
send "86~" "... --output=DIR" "'$build/enzarn' --parts=64k --mail --output='$parts' '$in'" \
    "enzarn > a file there" "'$build/enzarn' '$in' > '$parts.zt'" floor "rm -rf '$parts' '$parts.zt'; mkdir '$parts'"
send "86~" "--checksum" "'$build/enzarn' --checksum '$in' > /dev/null" "enzarn" "$plain" floor
send "86~" "--utf8" "'$build/enzarn' --utf8 '$in' > /dev/null" "enzarn" "$plain" floor
send "24~" "--parts=64k --mail" "'$build/enzarn' -24~ --parts=64k --mail '$in' > /dev/null" "enzarn -24~" \
    "'$build/enzarn' -24~ '$in' > /dev/null" floor
rm -rf "$parts" "$parts.zt"
echo
python3 "$here/measure.py" pairs "$pairs"
