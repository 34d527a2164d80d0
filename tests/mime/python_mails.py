"""Mails built by Python's email package, and what Python reads back from them.

usage: python_mails.py DIR

For each case writes DIR/CASE.eml (an mbox for the mailbox case) and DIR/CASE.parts, one
line per leaf part in order: kind (file or text), the file name Python decodes (UTF-8 hex,
or -), the media type, and the hex of the decoded payload. A leaf part is a file when it
has a name, is not text, or is marked as an attachment; text parts count only when
transfer-encoded.
"""
import email.encoders
import mailbox
import os
import random
import sys
from email import policy
from email.message import EmailMessage
from email.mime.base import MIMEBase
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.parser import BytesParser

rng = random.Random(16)


def data(n):
    return bytes(rng.randrange(256) for _ in range(n))


def with_attachments(sizes, **extra):
    m = EmailMessage()
    m['From'] = 'sender@example.com'
    m['Subject'] = 'files'
    m.set_content('See the files.\n')
    for i, n in enumerate(sizes):
        m.add_attachment(data(n), maintype='application', subtype='octet-stream', filename=f'f{i}.bin', **extra)
    return m


def quoted_printable_binary():
    m = MIMEMultipart()
    part = MIMEBase('application', 'octet-stream')
    part.set_payload(data(3000) + b'\r\n\r\rx\n\n=' + bytes(range(256)))
    email.encoders.encode_quopri(part)
    part.add_header('Content-Disposition', 'attachment', filename='qp.bin')
    m.attach(MIMEText('text\n'))
    m.attach(part)
    return m


def text_parts():
    m = EmailMessage()
    m.set_content('本文です。\nbegin 644 x\nend\n', cte='base64')
    m.add_alternative('日本語のテキスト\n=3D and a long line ' + 'x' * 200 + '\n', charset='iso-2022-jp', cte='quoted-printable')
    return m


def names():
    m = EmailMessage()
    m.set_content('names\n')
    for name in ['日本語のファイル名がとても長い場合にはどうなるのでしょうか.txt', 'ソフト.txt',
                 'Quarterly report of the sales department, final version, with all the appendices.pdf',
                 'caf\u00e9.txt']:
        m.add_attachment(data(10), maintype='application', subtype='octet-stream', filename=name)
    return m


def forwarded():
    inner = with_attachments([500])
    outer = EmailMessage()
    outer['Subject'] = 'Fwd: files'
    outer.set_content('Forwarding.\n')
    outer.add_attachment(inner)
    return outer


def alternative_in_mixed():
    m = EmailMessage()
    m.set_content('plain\n')
    m.add_alternative('<p>html</p>\n', subtype='html')
    m.add_attachment(data(2000), maintype='image', subtype='png', filename='p.png')
    m.add_attachment(data(100), maintype='image', subtype='jpeg')  # no name
    return m


def eight_bit_text_file():
    m = EmailMessage()
    m.set_content('body\n')
    m.add_attachment('line one\r\nline two\r\n\r\nlast', filename='t.txt', cte='8bit')
    return m


def attachment_without_name():
    m = EmailMessage()
    m.set_content('The report is attached.\n')
    m.add_attachment('id,total\r\n1,250\r\n', subtype='csv', disposition='attachment')
    return m


def from_lines():
    m = EmailMessage()
    m.set_content('Opening hours:\n\nFrom 9:00 to 17:00 the office is closed.\n')
    m.add_attachment('From 3f2a9c1d Mon Sep 17 00:00:00 2001\nFrom: Dev <dev@example.org>\nSubject: [PATCH] fix\n\n---\n',
                     subtype='x-patch', filename='0001-fix.patch')
    m.add_attachment(data(700), maintype='application', subtype='octet-stream', filename='after.bin')
    return m


CASES = {
    'base64': lambda: with_attachments([0, 1, 2, 3, 57, 58, 4096, 100000]),
    'quoted_printable_binary': quoted_printable_binary,
    'text_parts': text_parts,
    'names': names,
    'forwarded': forwarded,
    'alternative_in_mixed': alternative_in_mixed,
    'eight_bit_text_file': eight_bit_text_file,
    'attachment_without_name': attachment_without_name,
    'from_lines': from_lines,
}


def leaf_parts(message):
    lines = []
    for part in message.walk():
        if part.is_multipart():
            continue
        name = part.get_filename()
        maintype = part.get_content_maintype()
        cte = part.get('Content-Transfer-Encoding', '7bit').lower()
        if name or maintype not in ('text', 'message') or part.get_content_disposition() == 'attachment':
            kind = 'file'
        elif cte in ('base64', 'quoted-printable'):
            kind = 'text'
        else:
            continue
        payload = part.get_payload(decode=True) or b''
        shown = name.encode('utf-8').hex() if name else '-'
        lines.append(f'{kind} {shown} {part.get_content_type()} {payload.hex()}\n')
    return lines


def main():
    directory = sys.argv[1]
    for case, build in CASES.items():
        message = build()
        raw = message.as_bytes(policy=policy.SMTP if case == 'base64' else policy.default)
        with open(os.path.join(directory, case + '.eml'), 'wb') as f:
            f.write(raw)
        parsed = BytesParser(policy=policy.default).parsebytes(raw)
        with open(os.path.join(directory, case + '.parts'), 'w') as f:
            f.writelines(leaf_parts(parsed))
    # A mailbox of several of them, as Python's mailbox module writes one.
    path = os.path.join(directory, 'mailbox.eml')
    box = mailbox.mbox(path)
    expected = []
    for case in ['base64', 'forwarded', 'alternative_in_mixed', 'eight_bit_text_file']:
        message = CASES[case]()
        box.add(message)
        expected += leaf_parts(BytesParser(policy=policy.default).parsebytes(message.as_bytes()))
    box.close()
    with open(os.path.join(directory, 'mailbox.parts'), 'w') as f:
        f.writelines(expected)


main()
