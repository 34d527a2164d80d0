#!/bin/sh
# dezarnx -m on BinHex 4.0: one random file (BENCH_MB, 100 by default) as a BinHex text
# of 64-character lines, against uudeview -i on the same text and against dezarnx's
# uuencode path on the same data. No peer writes BinHex here, so the text is made by the
# small encoder below (runs, CRCs and the six-bit characters as the Mac tools wrote them).
# Every decoder writes a real file; throughput is per decoded byte.
set -eu
BENCH_MB=${BENCH_MB:-100}
. "$(dirname "$0")/lib.sh"
build_release
in=$(random_file "$mb")
bytes=$(wc -c < "$in")
out=$data/binhex-out
mkdir -p "$out"

hqx=$data/random-${mb}MB.hqx
[ -f "$hqx" ] || python3 - "$in" bench.bin "$hqx" <<'PYTHON'
import base64, binascii, re, sys
source, name, target = sys.argv[1], sys.argv[2].encode(), sys.argv[3]
data = open(source, 'rb').read()
def with_crc(b):
    return b + binascii.crc_hqx(b, 0).to_bytes(2, 'big')
header = bytes([len(name)]) + name + b'\0' + b'BINAbnHx' + b'\0\0' + len(data).to_bytes(4, 'big') + bytes(4)
stream = with_crc(header) + with_crc(data) + with_crc(b'')
def run(m):
    s = m.group(0)
    one = b'\x90\x00' if s[:1] == b'\x90' else s[:1]
    out = b''
    for at in range(0, len(s), 255):
        k = min(255, len(s) - at)
        out += one + (b'\x90' + bytes([k]) if k > 1 else b'')
    return out
packed = re.sub(rb'(.)\1{2,}|\x90', run, stream, flags=re.S)
characters = base64.b64encode(packed).rstrip(b'=').translate(bytes.maketrans(
    b'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/',
    b'!"#$%&\'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr'))
framed = b':' + characters + b':'
with open(target, 'wb') as f:
    f.write(b'(This file must be converted with BinHex 4.0)\n')
    f.write(b'\n'.join(framed[i:i + 64] for i in range(0, len(framed), 64)) + b'\n')
PYTHON
uu=$data/random-${mb}MB.uu
[ -f "$uu" ] || { skip_missing uuencode sharutils && uuencode "$in" bench.bin > "$uu"; } || true

dezarnx() { echo "cd '$out' && rm -f * && '$build/dezarnx' $1 '$2' > /dev/null 2>&1"; }
uudeview() { echo "cd '$out' && rm -f * && uudeview -i -q -p '$out/' '$1' > /dev/null 2>&1"; }
check() { cmp -s "$out/bench.bin" "$in" || echo "  ! $1 decoded wrongly"; }

results=$data/binhex.tsv
: > "$results"
echo "BinHex 4.0, $mb MB decoded, every decoder writing its file $where:"
measure "$results" "dezarnx -m (BinHex)" "$bytes" "$(dezarnx -m "$hqx")"; check "dezarnx -m (BinHex)"
if [ -f "$uu" ]; then
    measure "$results" "dezarnx (uuencode)" "$bytes" "$(dezarnx -/ "$uu")"; check "dezarnx (uuencode)"
fi
if skip_missing uudeview uudeview; then
    measure "$results" "uudeview -i (BinHex)" "$bytes" "$(uudeview "$hqx")"; check "uudeview -i (BinHex)"
fi
echo
report "$results" "dezarnx -m (BinHex)"
