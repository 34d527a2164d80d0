#!/bin/sh
# Writes mail.txt: a mail in Shift-JIS with CR LF line ends, Japanese and English text
# around greeting.txt as zarn text (made by our enzarn) and notes.txt uuencoded (made by
# GNU uuencode).
# usage: examples/make_mail.sh path/to/enzarn
set -eu
enzarn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cd "$(dirname "$0")"
umask 022

crlf() { sed 's/$/\r/'; }
text() { printf '%s\n' "$@" | iconv -f UTF-8 -t CP932 | crlf; }

{
    text 'From: Hanako Yamada <hanako@example.jp>' \
         'To: John Smith <john@example.com>' \
         'Subject: the two files' \
         'MIME-Version: 1.0' \
         'Content-Type: text/plain; charset=Shift_JIS' \
         'Content-Transfer-Encoding: 8bit' \
         '' \
         'ジョンさん' \
         '' \
         '頼まれていたファイルを二つ送ります。一つ目は zarn text です。' \
         'Here are the two files you asked for. The first is zarn text:' \
         ''
    "$enzarn" greeting.txt
    text '' \
         '二つ目は uuencode です。' \
         'The second is uuencoded:' \
         ''
    uuencode notes.txt < notes.txt | crlf
    text '' \
         'よろしくお願いします。' \
         'Best regards,' \
         'Hanako'
} > mail.txt
