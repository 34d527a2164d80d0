#!/bin/sh
# Writes the seed corpora of the fuzz targets, one folder a target, from the cases the
# tests use. The zarn text comes from the enzarn of a build.
# usage: fuzz/corpus/make.sh build-directory
set -eu
enzarn=$(cd "$1" && pwd)/enzarn
cd "$(dirname "$0")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# seed target name bytes...: one seed file, its bytes given as printf formats.
seed() {
    mkdir -p "$1"
    target=$1 name=$2
    shift 2
    printf "$@" > "$target/$name"
}
# zarn type file: the zarn text enzarn writes for the file under scratch.
zarn() { (cd "$scratch" && "$enzarn" "-$1" "$2"); }

printf 'abc' > "$scratch/abc.txt"
printf 'The quick brown fox jumps over the lazy dog\r\n\032\000\377' > "$scratch/fox"
head -c 100 /dev/zero | tr '\0' 'z' > "$scratch/zz"

seed round_trip abc '\000abc'
seed round_trip line-of-18 '\000%s' 'abcdefghijklmnopqr'
seed round_trip line-of-27-and-1 '\000%s' 'abcdefghijklmnopqrstuvwxyz01'
seed round_trip cut-off '\101\026%s' 'The quick brown fox jumps over'
seed round_trip extremes '\077\000\377\000\377\032\r\n'

seed dezarn_body_lines 4649 '\000\210\274\351\303\210\274\351\304\210\274\351\305\n'
seed dezarn_body_lines 86 '\001\351\272\351\270\215\370\351\305\n'
seed dezarn_body_lines 24 '\002\201\220\203\161\201\220\203\164\201\220\203\167\n'
seed dezarn_body_lines 86-short '\001\351\272\351\270\214\357\n'
seed dezarn_body_lines odd-without-line-end '\200\210\274\351\303\210\274'
seed dezarn_body_lines kanji-64 '\000\210\274\351\342\n'

# unit_paths: a set and kind, the units of a row, the rows; then cells by number.
seed unit_paths kanji-pair-lines '\000\200\011%s' 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'
seed unit_paths kana-group-lines '\015\200\010%s' 'abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ'
seed unit_paths combined-odd-pairs '\032\021\003\001\377\015\012\002\100\277\360\351\342%s' 'zyxwvutsrq'

for t in 4649 86~ 24~; do
    { printf '\000'; zarn "$t" fox; } > "$scratch/seed"
    mkdir -p dezarn && cp "$scratch/seed" "dezarn/fox-$(echo "$t" | tr -d '~')"
done
{ printf '\000From: a\r\n\r\nHello\r\n'; zarn 4649 abc.txt; printf 'between\r\n'; zarn 24~ zz; printf -- '-- \r\nbye\r\n'; } > dezarn/mail
{ printf '\001'; zarn 86~ zz; } > dezarn/across-the-block
{ printf '\000'; zarn 86~ abc.txt | sed 's/^end/ende/'; } > dezarn/bad-footer
{ printf '\000begin 86~ sub/x\n'; zarn 86~ abc.txt | sed -n '2,$p'; printf 'begin 4649 y'; } > dezarn/sub-and-cut-off
# Text a mailer re-encoded, and a checksum: from enzarn's own switches.
{ printf '\000'; (cd "$scratch" && "$enzarn" --utf8 -24~ fox --checksum zz); } > dezarn/utf8-and-checksum
{ printf '\000'; (cd "$scratch" && "$enzarn" --mail --parts=1k -4649 zz); } > dezarn/mail-in-parts
seed dezarn_reencoded_lines utf8 '\000\351\257\265\351\256\216\357\275\236'
seed dezarn_reencoded_lines euc '\001\310\270\357\244\241\256'
seed dezarn_reencoded_lines iso '\006\033$Br7r<\033(B'
seed dezarn_reencoded_lines name '\002\033$B<L??\033(B.jpg\033(I1'

seed parse_header uu 'begin 644 a.txt'
seed parse_header zarn 'begin 4649 abc.txt'
seed parse_header blanks 'begin   86~   name with blanks \t\001 '
seed parse_header kana 'begin 24~ \203\134.txt'
seed parse_header long-mode 'begin 1234567 x'

seed clean_path long '\003longfilename.text'
seed clean_path blanks '\010my file+1.txt'
seed clean_path dot-first '\200.profile'
seed clean_path tar-z '\002archive.tar.Z'
seed clean_path directories '\010dir/sub/../file.txt'
seed clean_path drive '\000C:x\\y.txt'
seed clean_path trail-5c '\005a\203\134\\b\201/c'
seed clean_path dots '\200../x/.././a.b.c'

seed make_output_path strip '\000dir/sub/file.txt'
seed make_output_path dotdot '\004../../x'
seed make_output_path absolute '\004/etc/passwd'
seed make_output_path taken '\000a.txt'
seed make_output_path file-in-the-way '\004f/x'
seed make_output_path link '\005link/x'
seed make_output_path drive '\004C:x'
seed make_output_path upper '\040dir/a.txt'
seed make_output_path trail-5c '\004\203\134/x'
seed make_output_path utf8-locale '\104\345\206\231\347\234\237/\345\244\217\344\274\221\343\201\277\343\201\256.jpg'
seed make_output_path shift-jis-in-utf8 '\100\211\304\213x\202\335\202\314\216\312\220^.jpg'
seed make_output_path long-names '\200Quarterly Report 2026.pdf'
seed make_output_path long-utf8 '\300\360\237\230\200 emoji, \303\251t\303\251.tar.gz'
seed make_output_path absolute-dir '\002a.000'

seed match_name star '\003a.c*.c'
seed match_name star-dot-star '\005a.b.c*.*.*'
seed match_name set '\006b1.txt[a-c]*.txt'
seed match_name negated '\002bx[^a-]x'
seed match_name list '\007abc.txt\177ab,abc}.txt'
seed match_name shift-jis '\006\203\101.txt?.txt'
seed match_name many-stars '\040aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab*a*a*a*a*a*a*a*a*b'

seed split_words quoting '\000"a b" '"'"'it"s'"'"' \\" x""y'
seed split_words wildcards '\000*.c src/*.? */*.h {a,b}* [ab]* \\{a,b}'
seed split_words unsorted '\001*.c SRC\\*.c \203\134/*'
seed split_words cut '\000a\rb c'

seed argument_text plain 'a b\000"x"\000\\{a}\000*.c'
seed argument_text shift-jis '\203\134\000\201"\000\201 \000last\201'
seed argument_text blanks ' \000\t\n\000a\r\000\\ \000'

seed xdecode uu '\000M86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C86)C'
seed xdecode uu-check '\000#86)CD'
seed xdecode uu-letter '\004#86)Ca'
seed xdecode pairs '\001\210\274\351\303\210\274\351\304'
seed xdecode kana-pairs '\001\201\220\203\161\201\220\203\164'
seed xdecode groups '\002\351\272\351\270\215\370\351\305\351\272\351\270'
seed xdecode high-cells '\002\210\261\351\342'

# The first byte picks the options and the text before the input, the second how long it is.
{ printf '\004\000'; cat dezarn/mail | tail -c +2; } > "$scratch/seed" && mkdir -p scan_stream && cp "$scratch/seed" scan_stream/mail
seed scan_stream uu '\004\000text\nbegin 644 dir/b.txt\n#86)C\n`\nend\nsize 3\n'
seed scan_stream sections '\006\000begin 644 a.txt\n#86)C\nEND\nchatter\nBEGIN\n#86)C\nBEGIN\n#86)C\nend\nsize 6\n'
seed scan_stream second-header '\010\000begin 644 ../x\n#86)C\nbegin 644 /abs/y\n#86)C\n'
{ printf '\005\000'; zarn 24~ fox | tr -d '\r'; printf 'begin 644 link/x\n#86)C\n`\nend\n'; } > scan_stream/lf-and-link
{ printf '\044\020'; zarn 86~ zz; } > scan_stream/across-the-block

# Cell numbers (kanji 0-69, then kana 70-133) in each re-encoding the first byte picks.
seed reencoded_cell_values utf8 '\000\001\041\042\043'
seed reencoded_cell_values wave-dash '\001\200\112\313'
seed reencoded_cell_values euc-jp '\002\001\041\212\164'
seed reencoded_cell_values iso-2022-jp '\007\030\026\011\043'

# The first byte is the cut's limit; the rest a name in UTF-8, in Shift-JIS, or neither.
seed locale_names japanese '\010%s' '夏休みの写真.jpg'
seed locale_names trail-5c '\003\203\134\225\134\224\134.txt'
seed locale_names emoji '\006%s' '😀😀.png'
seed locale_names yen-and-wave-dash '\004%s' '¥〜‾'
seed locale_names half-width-kana '\001\266\305 %s' 'ｶﾅ'
seed locale_names nec-row-13 '\002\207\220\201\340'
seed locale_names not-utf8 '\005\300\257\355\240\200\364\220\200\200'

# yEnc and xxencode lines: an even first byte takes an xx line, an odd one a yEnc data
# line whose pieces the second byte cuts.
seed yenc_xx_lines xx-full '\000\000h%s' "$(printf '%060d' 0 | tr 0 E)"
seed yenc_xx_lines xx-one '\000\000-EE++'
seed yenc_xx_lines xx-end '\000\000+'
seed yenc_xx_lines yenc-escapes '\001\005..=@=J=M=}=I=`abc=\r\n'
seed yenc_xx_lines yenc-cut-escape '\001\001ab=}cd\n'

# Whole yEnc texts, a NUL between two inputs, encoded here by the rules with their CRCs.
mkdir -p yenc_parts
python3 - <<'PY'
import zlib
def data(b, line=8):
    out, col = b'', 0
    for i, x in enumerate(b):
        c = (x + 42) % 256
        edge = col == 0 or col + 1 >= line or i + 1 == len(b)
        if c in (0, 10, 13, 61) or (edge and c in (9, 32)) or (col == 0 and c == 46):
            out += bytes([61, (c + 64) % 256]); col += 2
        else:
            out += bytes([c]); col += 1
        if col >= line: out += b'\r\n'; col = 0
    return out + (b'\r\n' if col else b'')
def crc(b): return b'%08x' % zlib.crc32(b)
one = b'\x00\r\n=\t .abcdef'
open('yenc_parts/one-part', 'wb').write(b'text\r\n=ybegin line=8 size=%d name=one.bin\r\n' % len(one) + data(one)
    + b'=yend size=%d crc32=' % len(one) + crc(one) + b'\r\nbye\r\n')
whole = b'Hello, world! How are you?'
def part(n, size=9, on_header=False):
    p = whole[(n - 1) * size:n * size]
    b, e = (n - 1) * size + 1, (n - 1) * size + len(p)
    head = b'=ybegin part=%d total=3 line=8 size=%d name=h.txt' % (n, len(whole))
    head += (b' =ypart begin=%d end=%d\r\n' if on_header else b'\r\n=ypart begin=%d end=%d\r\n') % (b, e)
    return head + data(p) + b'=yend size=%d part=%d pcrc32=' % (len(p), n) + crc(p) + (b' crc32=' + crc(whole) if n == 3 else b'') + b'\r\n'
open('yenc_parts/three-parts', 'wb').write(part(2) + part(3, on_header=True) + b'\x00' + part(1) + part(2))
open('yenc_parts/late-part', 'wb').write(part(1) + part(2) + part(3) + part(2))
open('yenc_parts/missing-and-bad', 'wb').write(part(3) + b'=ybegin part=1 total=3 size=26 name=h.txt\r\n=ypart begin=5 end=2\r\nxx\r\n=yend size=2\r\n')
PY

# The MIME reader. Transfer decoders: the first byte cuts the text and picks base64 (odd)
# or quoted-printable (even).
# binhex_reader: a first byte (odd: whole lines many at a time), then a text.
seed binhex_reader mail-lf '\000Hi\012\012(This file must be converted with BinHex 4.0)\012:#\0450KCSiZG(Kd!&4&@&4dG(Kd!3#3""d!N!-\045&r4)C@aXEb`J6@&M)3e"N!U3!*!\012$)\047*jC@HIFR0bBabl:\012-- \012bye\012'
seed binhex_reader cr-alone '\001(This file must be converted with BinHex 4.0)\015:#\0450KCSiZG(Kd!&4&@&4dG(Kd!3#3""d!N!-\045&r4\015)C@aXEb`J6@&M)3e"N!U3!*!$)\047*jC@HIFR0bBab\015l:\015'
seed binhex_reader runs-crlf '\001(This file must be converted with BinHex 4.0)\015\012:!A)!9\0459B9(4dH(3"!*!\015\012(!5`)i`#3r`#3-3:\015\012'
seed binhex_reader cut-off '\000Hi\012\012(This file must be converted with BinHex 4.0)\012:#\0450KCSiZG(Kd!&4&@&4dG(Kd!3#3""d!N!-\045&r4)C@aXEb`J6'
# binhex_apple_single: a seed for the chunks, then the bytes.
seed binhex_apple_single three-entries '\007\000\005\026\000\000\002\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\003\000\000\000\003\000\000\000>\000\000\000\007\000\000\000\002\000\000\000E\000\000\000\004\000\000\000\001\000\000\000I\000\000\000\011Read Mersrcdata fork'
seed binhex_apple_single apple-double '\003\000\005\026\007\000\002\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000'

seed mime_transfer_decoders base64 '\001%s\r\n%s\r\n' 'SGVsbG8sIHdvcmxkIQ==' 'YWJj ZGVm!*Zw'
seed mime_transfer_decoders quoted-printable '\000%s\n%s\n%s\n' 'a=0D=0Ab=3d=\t ' 'broken =G1 =4' 'trailing   '
seed mime_header_fields parameters 'Content-Type: multipart/mixed;\r\n\tboundary="=_b (x)"\r\nContent-Disposition: attachment (c);\r\n filename*0*=utf-8'"''"'%%E6%%97%%A5; filename*1="\203\134.txt"\r\n\r\n'
seed mime_header_fields encodings 'Content-Transfer-Encoding: Quoted-Printable (qp)\nX: a\n b\nbad line\n'
# Names: the first byte picks the function (modulo 5) and a bound.
seed mime_names words '\000=?ISO-2022-JP?B?GyRCRnxL?= =?ISO-2022-JP?B?XBsoQg==?=.txt =?utf-8*ja?Q?a_b?='
seed mime_names sections '\001filename*0*=iso-2022-jp'"''"'%%1B%%24B%%46%%7C; filename*1*=%%4B%%5C%%1B%%28B.txt; name="=?Shift_JIS?B?g1yDdINn?="'
seed mime_names component '\202..\\..\\\203\134/\203\174.txt\033[1m'
seed mime_names iso-2022-jp '\003\033$BF|K\\\033(J~\033(I12\033$(B-!'
seed mime_names charsets '\011\306\374\313\334\255\241'
seed mime_reader mailbox '\000From a Sat Jan  3 01:05:34 1996\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\nYmVnaW4gNjQ0IHgKZW5kCg==\n--b\nContent-Type: application/pdf; name="r.pdf"\nContent-Transfer-Encoding: quoted-printable\n\n%%PDF=0D=0A=\n=FF\n--b\nContent-Type: message/rfc822\n\nContent-Type: text/plain; name=u.txt\nContent-Transfer-Encoding: x-uuencode\n\nbegin 644 u\n#86)C\n`\nend\n--b--\n\nFrom c Sun Jan  4 02:05:34 1996\nContent-Type: message/partial; id=x; number=2; total=2\n\nmore\n\nFrom c Sun Jan  4 02:05:34 1996\nContent-Type: message/partial; id=x; number=1\n\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n\niVBO\n'
seed mime_reader cut-off '\201Content-Type: multipart/alternative; boundary="a"\r\n\r\n--a\r\nContent-Type: multipart/mixed; boundary="ab"\r\n\r\n--ab\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: 8bit\r\n\r\nbytes\r\n--a\r\nContent-Type: image/gif\r\n\r\nGIF89a'

# The whole scanner with -m. The first byte picks the options (0x10: an output directory,
# 0x20: two inputs, cut where the second byte says).
mkdir -p scan_mail
{ printf '\000'; cat mime_reader/mailbox; } > scan_mail/mailbox
{ printf '\020\000'; tail -c +2 mime_reader/cut-off; } > scan_mail/cut-off
{ printf '\040\200'; tail -c +2 yenc_parts/three-parts | tr -d '\000'; } > scan_mail/yenc-parts
{ printf '\020\000From: a\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nbegin 644 x.bin\n'
  printf '1MK7X\n+\nend\n--b\nContent-Type: application/octet-stream; name="=?Shift_JIS?B?g1yDdINn?="\n'
  printf 'Content-Transfer-Encoding: base64\n\nYWJj\n--b\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n\n'
  zarn 86~ abc.txt | base64
  printf -- '--b--\n'; } > scan_mail/xx-attachment-and-zarn-in-base64
{ printf '\061\100'
  for n in 2 1; do
      printf 'From a Sat Jan  3 01:05:34 1996\nContent-Type: message/partial; id="s"; number=%d; total=2\n\n' "$n"
      [ "$n" = 1 ] && printf 'Content-Type: application/pdf; name=r.pdf\nContent-Transfer-Encoding: base64\n\nJVBE\n' || printf 'Rg==\n'
      printf '\n'
  done; } > scan_mail/fragments-across-inputs
# Files quoted in a reply, behind two prefixes, and a quoted line of no file.
{ printf '\020\000From: a\nSubject: Re: files\n\nYou wrote:\n'
  zarn 4649 abc.txt | sed 's/^/> /'
  printf '>> begin 644 u\n>> #86)C\n>>\n>> `\n>> end\n> #86)C\nbye\n'; } > scan_mail/quoted-reply
# Two inputs whose pass-through a piece can match in more than one way: a piece taken,
# the same bytes passed after it.
{ printf ' \200d7dc\015\012=ybegin part=2 total\303\314\337\223\226\221\232\3018 size=26 name=h.txt\011\012=ypar\000\000\000sp';
  head -c 117 /dev/zero;
  printf 'ize=13 name=h.txt yb\337g=nr gin part=1 tot*al=3 e=h.txt =ypa';
  head -c 47 /dev/zero | tr '\000' '\307';
  printf '=ybegin';
  head -c 23 /dev/zero | tr '\000' '\307';
  printf ' \200d7=h.txt\011\012=ypar\000\000\000sp';
  head -c 117 /dev/zero;
  printf 'ize=13 name=h.txt yb\337g=nr gin part=1 tot*al=3 e=h.txt =ypa';
  head -c 47 /dev/zero | tr '\000' '\307';
  printf '=ybegin';
  head -c 23 /dev/zero | tr '\000' '\307';
  printf ' \200d7dc\015\012=ybegin part=2 total\303\314\337\223\226\221\232\3018 size=26 name=h.txt\011\012=ypar\000\000\000spize=13 namedc\015\012=ybegin part=2 total\303\314\337\223\226\221\232\3018 size=26 name=h.txt\011\012=ypar\000\000\000spize=13 name=h.txt yb\337g=nr gin part=1 tot*al=3 e=h.txt =ypa';
  head -c 118 /dev/zero | tr '\000' '\307';
  printf 'r=1 tot*al=3 e=h.txt =';
  head -c 39 /dev/zero | tr '\000' '\307';
  printf 'r=1 tot* lh=3ea=.txt =yp'; } > scan_mail/repeated-pieces

# The line routers, run many lines at a time and piece by piece (the first byte: 0x01
# mail, 0x02 -n, 0x04 -k, 0x08 -l, above them the reader's block): full body lines of
# every kind, past the ends of small blocks.
mkdir -p line_router
yes 'The quick brown fox jumps over the lazy dog' | head -c 3000 > "$scratch/lines"
for t in 86~ 4649; do
    { printf '\020'; zarn "$t" lines; printf 'size 1\n'; } > "line_router/zarn-$(echo "$t" | tr -d '~')"
done
{ printf '\000'; zarn 24~ lines | tr -d '\r'; } > line_router/kana-lf
python3 - "$scratch/lines" <<'PY'
import base64, binascii, sys
data = open(sys.argv[1], 'rb').read()
uu = b''.join(binascii.b2a_uu(data[i:i + 45]) for i in range(0, len(data), 45))
open('line_router/uu-and-bad-lines', 'wb').write(b'\x10begin 644 u.txt\n' + uu[:300] + b'bad\n' + uu[300:] + b'`\nend\nsize 3000\n')
b64 = base64.encodebytes(data)
open('line_router/quoted-reply', 'wb').write(b'\x11Subject: Re: files\n\n' + b''.join(b'> ' + l for l in
    (b'begin 644 q.txt\n' + uu + b'`\nend\nsize 3000\n').splitlines(True)) + b'> M86)C\n')
open('line_router/mail', 'wb').write(b'\x11From: a\nContent-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: image/png; name=p.png\n'
    b'Content-Transfer-Encoding: base64\n\n' + b64 + b'--b--\n\nbegin 644 m.txt\n' + uu + b'`\nend\n')
# A quoted-printable attachment, and uuencode in a quoted-printable text part of a multipart.
qp = binascii.b2a_qp(data[:1500] + bytes(range(256)) * 2, istext=False)
open('line_router/quoted-printable', 'wb').write(b'\x11From: a\nContent-Type: multipart/mixed; boundary=b\n\n--b\n'
    b'Content-Type: application/octet-stream; name=q.bin\nContent-Transfer-Encoding: quoted-printable\n\n' + qp
    + b'\n--b\nContent-Type: text/plain\nContent-Transfer-Encoding: quoted-printable\n\n'
    + binascii.b2a_qp(b'begin 644 t.txt\n' + uu[:400] + b'bad line\n' + uu[400:] + b'`\nend\nsize 3000\n') + b'--b--\n')
# yEnc in a plain text part of a multipart: its data lines, and one that begins with '-'.
y = bytes((c + 42) % 256 for c in data[:2000])
y = y.replace(b'=', b'=}').replace(b'\x00', b'=@').replace(b'\n', b'=J').replace(b'\r', b'=M')
ylines = b''.join(y[i:i + 64] + b'\r\n' for i in range(0, len(y), 64))
open('line_router/yenc-in-multipart', 'wb').write(b'\x31From: a\nContent-Type: multipart/mixed; boundary=b\n\n--b\n'
    b'Content-Type: text/plain\n\n=ybegin line=64 size=2000 name=y.bin\r\n' + ylines[:700] + b'-x\r\n' + ylines[700:]
    + b'=yend size=2000\r\n--b--\n')
PY
# Zarn text in a base64 text part, a bad line and a line of another length among its lines.
zarn 86~ lines > "$scratch/lines.86"
python3 - "$scratch/lines.86" <<'PY'
import base64, sys
text = open(sys.argv[1], 'rb').read()
cut = text.index(b'\r\n', 900) + 2
text = text[:cut] + b'not a body line\r\n' + text[cut:]
open('line_router/base64-text-part', 'wb').write(b'\x51From: a\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\n'
    + base64.encodebytes(text))
PY

# BinHex and AppleSingle behind the mail router: a BinHex text in a message's own body,
# then in an application/mac-binhex40 part and an AppleSingle attachment.
python3 - "$scratch/lines" <<'PY'
import base64, binascii, re, sys
data = open(sys.argv[1], 'rb').read()
def crc(b): return b + binascii.crc_hqx(b, 0).to_bytes(2, 'big')
def binhex(name, data, resource):
    header = bytes([len(name)]) + name + b'\0TEXTttxt\0\0' + len(data).to_bytes(4, 'big') + len(resource).to_bytes(4, 'big')
    stream = crc(header) + crc(data) + crc(resource)
    def run(m):
        s = m.group(0)
        one = b'\x90\x00' if s[:1] == b'\x90' else s[:1]
        return one + (b'\x90' + bytes([len(s)]) if len(s) > 1 else b'')
    packed = re.sub(rb'(.)\1{2,254}|\x90', run, stream, flags=re.S)
    chars = base64.b64encode(packed).rstrip(b'=').translate(bytes.maketrans(
        b'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/',
        b'!"#$%&\'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr'))
    framed = b':' + chars + b':'
    return b'(This file must be converted with BinHex 4.0)\n' + b'\n'.join(framed[i:i + 64] for i in range(0, len(framed), 64)) + b'\n'
def be(v, n): return v.to_bytes(n, 'big')
single = be(0x00051600, 4) + be(0x00020000, 4) + bytes(16) + be(2, 2) + be(3, 4) + be(50, 4) + be(4, 4) + be(1, 4) + be(54, 4) + be(10, 4) + b'Note' + b'0123456789'
text = binhex(b'Caf\x8e', data, b'rsrc')
mail = (b'From: a\nSubject: Mac\n\n' + text + b'\nFrom b Sat Jan  3 01:05:34 1996\nContent-Type: multipart/mixed; boundary=b\n\n'
        b'--b\nContent-Type: application/mac-binhex40; name=x.hqx\nContent-Transfer-Encoding: base64\n\n' +
        base64.encodebytes(binhex(b'\x83e\x83L', data[:500], b'')) +
        b'--b\nContent-Type: application/applefile; name=n.as\nContent-Transfer-Encoding: base64\n\n' + base64.encodebytes(single) + b'--b--\n')
open('line_router/binhex', 'wb').write(b'\x11' + mail)
open('scan_mail/binhex', 'wb').write(b'\x10\x00' + mail)
PY
