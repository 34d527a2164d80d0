#!/usr/bin/env python3
"""An archive of articles as a news spool or a mailing-list folder holds them: files
posted in parts in every form (uuencode with Subject numbers, uuenview's own "_=_ Part"
lines, "section" lines, xxencode, zarn text cut with numbered markers in Shift_JIS and in
base64 and quoted-printable text parts, zarn text numbered by its markers alone), stored
in any order, with reposts, missing parts and replies among them.

  parts_archive.py DIRECTORY [ARTICLES] [SEED]

writes DIRECTORY/archive.mbox, DIRECTORY/expected/NAME for every file whose parts all
came, and DIRECTORY/missing.txt, a line "NAME NUMBERS TOTAL" for every file that lacks
parts, NUMBERS as dezarnx reports them ("2", "2-3", "1, 4")."""

import base64
import binascii
import os
import random
import subprocess
import sys

KANJI = [bytes.fromhex(h) for h in (
    '88B1 88BC 88F1 8956 8A82 8A8F 8B9B 8C7E 8CEF 8DF8 8E49 8E4C 91E2 924C 9568 95A9 '
    '968E 9690 986B E9B5 E9B6 E9B7 E9B8 E9B9 E9BA E9BB E9BC E9BD E9BE E9BF E9C0 E9C1 '
    'E9C2 E9C3 E9C4 E9C5 E9C6 E9C7 E9C8 E9C9 E9CA E9CB E9CC E9CD E9CE E9CF E9D0 E9D1 '
    'E9D2 E9D3 E9D4 E9D5 E9D6 E9D7 E9D8 E9D9 E9DA E9DB E9DC E9DD E9DE E9DF E9E0 E9E1').split()]


def enzarn(path):
    """zarn text 86~ of a file, as enzarn writes it, its lines without their CR LF."""
    text = subprocess.run([os.environ.get('ENZARN', 'enzarn'), os.path.basename(path)], check=True, capture_output=True,
                          cwd=os.path.dirname(path) or '.').stdout
    return text.split(b'\r\n')[:-1]


def uu_lines(data, xx=False):
    if xx:
        abc = b'+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz'
        table = bytes.maketrans(bytes(range(0x20, 0x60)), abc)
        return [binascii.b2a_uu(data[i:i + 45]).rstrip(b'\n').replace(b'`', b' ').translate(table)
                for i in range(0, len(data), 45)] + [b'+']
    return [binascii.b2a_uu(data[i:i + 45]).rstrip(b'\n').replace(b' ', b'`') for i in range(0, len(data), 45)] + [b'`']


def cut(lines, n):
    per = (len(lines) + n - 1) // n
    return [lines[i * per:(i + 1) * per] for i in range(n)]


def parts_of(form, name, data, n, tmp):
    """The text of each part, as lines, and the Subject of each."""
    nb = name.encode()
    if form in ('uu', 'uuenview', 'section', 'xx'):
        body = uu_lines(data, form == 'xx')
        last = body.pop()
        parts = cut(body, n)
        parts[0] = [b'begin 644 ' + nb] + parts[0]
        parts[-1] = parts[-1] + [last, b'end']
        for i in range(n):
            line = b'%d of %d of file %s' % (i + 1, n, nb)
            if form == 'uuenview':
                parts[i] = [b'', b'_=_ ', b'_=_ Part %03d of %03d of file %s' % (i + 1, n, nb), b'_=_ ', b''] + parts[i]
            elif form == 'section':
                parts[i] = [b'section ' + line + b'  < uuencode by hand >', b''] + parts[i]
        subjects = {'uu': '%s (%d/%d)', 'uuenview': '[pics-ml:%%05d] %s [%d/%d]', 'section': '%s - part %d of %d',
                    'xx': '%s [%d/%d]'}[form]
        return parts, subjects
    path = os.path.join(tmp, name)
    with open(path, 'wb') as f:
        f.write(data)
    lines = enzarn(path)
    os.remove(path)
    head, body, tail = lines[0], lines[1:-4], lines[-4:]
    parts = cut(body, n)
    for i in range(n):
        of = b'%d/%d' % (i + 1, n)
        parts[i] = ([head] if i == 0 else [b'BEGIN --- %s part %s ---' % (nb, of)]) + parts[i] + \
                   (tail if i == n - 1 else [b'END --- %s part %s ---' % (nb, of)])
    return parts, ('files' if form == 'zarn-markers' else '%s %d/%d')


def article(form, subject, lines, number, sender):
    eol = b'\r\n' if form.startswith('zarn') else b'\n'
    text = eol.join(lines) + eol
    head = b'From: %s\nSubject: %s\nMessage-ID: <%d@example.org>\n' % (sender, subject.encode(), number)
    if form == 'zarn-base64':
        head += b'MIME-Version: 1.0\nContent-Type: text/plain; charset=Shift_JIS\nContent-Transfer-Encoding: base64\n'
        text = b''.join(base64.encodebytes(text[i:i + 57 * 100]) for i in range(0, len(text), 57 * 100))
    elif form == 'zarn-qp':
        head += b'MIME-Version: 1.0\nContent-Type: text/plain; charset=Shift_JIS\nContent-Transfer-Encoding: quoted-printable\n'
        text = binascii.b2a_qp(text)
    elif form.startswith('zarn'):
        head += b'MIME-Version: 1.0\nContent-Type: text/plain; charset=Shift_JIS\nContent-Transfer-Encoding: 8bit\n'
    return b'From poster@example.org Mon Jan  1 00:00:00 2024\n' + head + b'\n' + text + b'\n-- \nposted\n\n'


def ranges(numbers):
    out, i = [], 0
    while i < len(numbers):
        j = i
        while j + 1 < len(numbers) and numbers[j + 1] == numbers[j] + 1:
            j += 1
        out.append(str(numbers[i]) if i == j else '%d-%d' % (numbers[i], numbers[j]))
        i = j + 1
    return ', '.join(out)


def main():
    directory = sys.argv[1]
    want = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 23)
    os.makedirs(os.path.join(directory, 'expected'), exist_ok=True)
    forms = ['uu', 'uuenview', 'section', 'xx', 'zarn-sjis', 'zarn-base64', 'zarn-qp', 'zarn-markers']
    articles, missing, k = [], [], 0
    while len(articles) < want:
        k += 1
        form = rng.choice(forms)
        name = 'p%04d.%s' % (k, rng.choice(['jpg', 'zip', 'lzh', 'bin']))
        data = rng.randbytes(rng.randrange(2000, 40000))
        n = rng.randrange(1, 7)
        parts, subject = parts_of(form, name, data, n, directory)
        sender = b'poster%d@example.org' % rng.randrange(50)
        posted = list(range(n))
        # About one file in twenty lacks a part; about one in thirty has a part posted twice.
        if n > 1 and rng.random() < 0.05:
            lost = sorted(rng.sample(range(n), rng.randrange(1, n)))
            posted = [i for i in posted if i not in lost]
            missing.append('%s %s %d\n' % (name, ranges([i + 1 for i in lost]), n))
        else:
            with open(os.path.join(directory, 'expected', name), 'wb') as f:
                f.write(data)
        if posted and rng.random() < 0.03:
            posted.append(rng.choice(posted))
        for i in posted:
            s = subject if '%' not in subject else subject % ((rng.randrange(10000), name, i + 1, n) if
                                                            subject.count('%') == 4 else (name, i + 1, n))
            articles.append(article(form, s, parts[i], len(articles), sender))
        if rng.random() < 0.1:
            articles.append(b'From reader@example.org Mon Jan  1 00:00:00 2024\nFrom: reader@example.org\n'
                            b'Subject: Re: %s\n\nThanks! We begin\nbegin 10 minutes early.\n\n' % name.encode())
    rng.shuffle(articles)
    with open(os.path.join(directory, 'archive.mbox'), 'wb') as f:
        f.writelines(articles)
    with open(os.path.join(directory, 'missing.txt'), 'w') as f:
        f.writelines(missing)
    print('%d articles, %d files, %d of them complete' % (len(articles), k, k - len(missing)))


main()
