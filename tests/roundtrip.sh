#!/bin/sh
# Encodes a file in all three types with enzarn, decodes each text back with dezarn, and
# again with dezarnx from a mail that holds all three among other text, comparing every
# result with the original.
# usage: roundtrip.sh build-directory input-file
set -eu
build=$(cd "$1" && pwd)
input=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$build/roundtrip
rm -rf "$work" && mkdir -p "$work"
cd "$work"
name=$(basename "$input")
cp "$input" "$name"

# Zarn text is Shift-JIS; show it in the terminal's own character set where iconv can.
show() {
    case "$(locale charmap 2>/dev/null)" in
        UTF-8) iconv -f CP932 -t UTF-8 2>/dev/null || cat ;;
        *) cat ;;
    esac
}

printf 'Subject: three files\r\n\r\nHello, here they are.\r\n' > mail.txt
for type in 4649 86~ 24~; do
    "$build/enzarn" "-$type" "$name" > "$name.$type.txt"
    echo "enzarn -$type $name: $(wc -c < "$name") bytes -> $(wc -l < "$name.$type.txt") lines of zarn text:"
    head -n 2 "$name.$type.txt" | cut -c1-60 | show
    mkdir "dezarn-$type"
    (cd "dezarn-$type" && "$build/dezarn" "../$name.$type.txt" > /dev/null 2> messages)
    cmp "$name" "dezarn-$type/$name"
    echo "dezarn: $name decoded, the same as the original"
    echo
    cat "$name.$type.txt" >> mail.txt
    printf 'And the next one:\r\n' >> mail.txt
done

mkdir dezarnx-out
"$build/dezarnx" -O dezarnx-out mail.txt > mail.rest.txt
for f in dezarnx-out/*; do cmp "$name" "$f"; done
echo "dezarnx: $(ls dezarnx-out | wc -l) files decoded from one mail (the later ones as duplicates removed), the same as the original"
echo "round trip done in $work"
