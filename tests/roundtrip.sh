#!/bin/sh
# Encodes a file in all three types and decodes each text back in a directory of its own,
# comparing the result with the original.
# usage: roundtrip.sh build-directory input-file
set -eu
build=$(cd "$1" && pwd)
input=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$build/roundtrip
rm -rf "$work" && mkdir -p "$work"
cd "$work"
name=$(basename "$input")
cp "$input" "$name"
for type in 4649 86~ 24~; do
    "$build/enzarn" "-$type" "$name" > "$name.$type.txt"
    echo "enzarn -$type $name: $(wc -c < "$name") bytes -> $(wc -l < "$name.$type.txt") lines of zarn text"
    head -c 200 "$name.$type.txt" | head -n 3
    echo
    mkdir "decoded-$type"
    (cd "decoded-$type" && "$build/dezarn" "../$name.$type.txt" 2> messages)
    cmp "$name" "decoded-$type/$name"
    echo "dezarn: $(tr -d '\033' < "decoded-$type/messages" | sed 's/.*\[0K//') $name is the same as the original"
    echo
done
echo "round trip done in $work"
