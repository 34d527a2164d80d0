#!/bin/sh
# Encodes a file in all three types with enzarn, decodes each text back with dezarn, and
# again with dezarnx from a mail that holds all three among other text, comparing every
# result with the original. Then decodes the example mail, whose two files are beside it.
# usage: roundtrip.sh build-directory input-file
set -eu
build=$(cd "$1" && pwd)
input=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$build/roundtrip
rm -rf "$work" && mkdir -p "$work"
cd "$work"
name=$(basename "$input")
examples=$(cd "$(dirname "$0")/../examples" && pwd)
cp "$input" "$name"

# count 1 file gives "1 file", count 2 file "2 files".
count() { if [ "$1" -eq 1 ]; then echo "1 $2"; else echo "$1 $2s"; fi; }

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
    echo "enzarn -$type $name: $(count "$(wc -c < "$name")" byte) -> $(count "$(wc -l < "$name.$type.txt")" line) of zarn text:"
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
echo "dezarnx: $(count "$(ls dezarnx-out | wc -l)" file) decoded from one mail (the later ones as duplicates removed), the same as the original"
echo

mkdir example-out
"$build/dezarnx" -O example-out "$examples/mail.txt" > example.rest.txt 2> example.messages
for f in greeting.txt notes.txt; do cmp "$examples/$f" "example-out/$f"; done
[ "$(ls example-out | wc -l)" -eq 2 ]
echo "dezarnx: the example mail gave its zarn-text file and its uuencoded one:"
for f in example-out/*; do echo "    $f, $(count "$(wc -c < "$f")" byte), the same as the one beside the mail"; done
echo "round trip done in $work"
