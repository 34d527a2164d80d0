#!/bin/sh
# dezarnx -m on MIME mail (attachments written to files, the pass-through to /dev/null)
# against its peers: a mail of BENCH_MB (200 by default) with one base64 attachment, the
# same bytes as a mailbox of 2,000 mails with small attachments, and coreutils base64 -d
# on the attachment's body alone. Peak memory also for a mail whose base64 body is one
# line of 100 MB.
set -eu
. "$(dirname "$0")/lib.sh"
build_release
in=$(random_file "$mb")
bytes=$(wc -c < "$in")
out=$data/mime-out
mkdir -p "$out"

head='From: sender@example.com
Subject: files
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="b"

--b
Content-Type: text/plain

Here it is.
--b
Content-Type: application/octet-stream; name="big.bin"
Content-Transfer-Encoding: base64
Content-Disposition: attachment; filename="big.bin"
'
body=$data/mime-${mb}MB.b64
mail=$data/mime-${mb}MB.eml
[ -f "$body" ] || base64 -w 76 "$in" > "$body"
[ -f "$mail" ] || { printf '%s\n' "$head"; cat "$body"; printf -- '--b--\n'; } > "$mail"
mbox=$data/mime-${mb}MB.mbox
[ -f "$mbox" ] || python3 - "$in" "$mbox" <<'PY'
import base64, sys
data = open(sys.argv[1], 'rb').read()
n = 2000
size = len(data) // n
with open(sys.argv[2], 'w') as f:
    for i in range(n):
        part = data[i * size:(i + 1) * size]
        f.write(f'From sender Sat Jan  3 01:05:34 1996\nFrom: sender@example.com\nSubject: file {i}\n'
                f'MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary="b{i}"\n\n--b{i}\n'
                f'Content-Type: text/plain\n\nfile {i}\n--b{i}\nContent-Type: application/octet-stream; name="f{i}.bin"\n'
                f'Content-Transfer-Encoding: base64\n\n{base64.encodebytes(part).decode()}--b{i}--\n\n')
PY
line=$data/mime-one-line-${mb}MB.eml
[ -f "$line" ] || { printf '%s\n' "$head"; head -c 75000000 "$in" | base64 -w 0; printf '\n--b--\n'; } > "$line"

drive() { echo "cd '$out' && rm -rf * && '$build/dezarnx' -m '$1' > /dev/null 2>&1"; }

# peers MAIL RESULTS BYTES: each peer that is installed on MAIL.
peers() {
    if skip_missing munpack mpack; then
        measure "$2" "munpack" "$3" "cd '$out' && rm -rf * && munpack -q -C '$out' '$1' > /dev/null 2>&1"
    fi
    if skip_missing ripmime ripmime; then
        measure "$2" "ripmime" "$3" "cd '$out' && rm -rf * && ripmime -i '$1' -d '$out' > /dev/null 2>&1"
    fi
    if skip_missing uudeview uudeview; then
        measure "$2" "uudeview -i" "$3" "cd '$out' && rm -rf * && uudeview -i -q -p '$out/' '$1' > /dev/null 2>&1"
    fi
}

results=$data/mime-one.tsv
: > "$results"
echo "every decoder writing its files $where."
echo
echo "one mail, one base64 attachment of $mb MB:"
measure "$results" "dezarnx -m" "$bytes" "$(drive "$mail")"
cmp -s "$out/big.bin" "$in" || echo "  ! dezarnx -m decoded the attachment wrongly"
measure "$results" "base64 -d (the body alone)" "$bytes" "cd '$out' && rm -rf * && base64 -d '$body' > b.bin"
peers "$mail" "$results" "$bytes"
echo
report "$results" "dezarnx -m"

results=$data/mime-mbox.tsv
: > "$results"
echo
echo "a mailbox of 2,000 mails, $mb MB of attachments:"
measure "$results" "dezarnx -m" "$bytes" "$(drive "$mbox")"
[ "$(ls "$out" | wc -l)" -eq 2000 ] || echo "  ! dezarnx -m did not find the 2,000 attachments"
peers "$mbox" "$results" "$bytes"
echo "  (munpack reads only the first message of a mailbox; ripmime writes the text parts too)"
echo
report "$results" "dezarnx -m"

results=$data/mime-line.tsv
: > "$results"
echo
echo "a base64 body of one line of 100 MB:"
measure "$results" "dezarnx -m" 75000000 "$(drive "$line")"
head -c 75000000 "$in" | cmp -s - "$out/big.bin" || echo "  ! dezarnx -m decoded the one line wrongly"
report "$results"
