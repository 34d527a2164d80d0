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
