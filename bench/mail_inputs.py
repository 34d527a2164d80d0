#!/usr/bin/env python3
"""Makes the mail inputs of bench/ratios.sh from a random file, each once.

  mail_inputs.py KIND RANDOM_FILE OUTPUT [TEXT]

KIND:
  qp-attachment    one mail whose attachment is RANDOM_FILE in quoted-printable
                   (OUTPUT.body: the body alone, for the peers)
  base64-text      one mail whose text part is TEXT (zarn text of RANDOM_FILE) in base64
                   (OUTPUT.body: the body alone)
  qp-text          a multipart whose text part is TEXT (uuencode of RANDOM_FILE) in
                   quoted-printable, after a short text part
  mailbox          a mailbox of 100,000 mails, each with a base64 attachment of an equal
                   share of RANDOM_FILE (OUTPUT.floor: the I/O floor's steps)
  eml              the same mails as 100,000 files in the directory OUTPUT
                   (OUTPUT.floor: the I/O floor's steps)
"""
import base64
import binascii
import os
import sys

MAILS = 100_000


def head(extra):
    return ("From: sender@example.com\nSubject: files\nMIME-Version: 1.0\n" + extra).encode()


def qp_attachment(data, out):
    body = binascii.b2a_qp(data, quotetabs=True, istext=False)
    with open(out + ".body", "wb") as f:
        f.write(body)
    with open(out, "wb") as f:
        f.write(head('Content-Type: multipart/mixed; boundary="b"\n\n--b\nContent-Type: text/plain\n\n'
                     'Here it is.\n--b\nContent-Type: application/octet-stream; name="big.bin"\n'
                     'Content-Transfer-Encoding: quoted-printable\n'
                     'Content-Disposition: attachment; filename="big.bin"\n\n'))
        f.write(body)
        f.write(b"\n--b--\n")


def base64_text(text, out):
    body = base64.encodebytes(text)
    with open(out + ".body", "wb") as f:
        f.write(body)
    with open(out, "wb") as f:
        f.write(head("Content-Type: text/plain; charset=Shift_JIS\nContent-Transfer-Encoding: base64\n\n"))
        f.write(body)


def qp_text(text, out):
    with open(out, "wb") as f:
        f.write(head('Content-Type: multipart/mixed; boundary="b"\n\n--b\nContent-Type: text/plain\n\n'
                     'Here it is.\n--b\nContent-Type: text/plain; charset=us-ascii\n'
                     'Content-Transfer-Encoding: quoted-printable\n\n'))
        f.write(binascii.b2a_qp(text))
        f.write(b"\n--b--\n")


def small_mail(i, part):
    return (f"From: sender@example.com\nSubject: file {i}\nMIME-Version: 1.0\n"
            f'Content-Type: multipart/mixed; boundary="b{i}"\n\n--b{i}\nContent-Type: text/plain\n\n'
            f'file {i}\n--b{i}\nContent-Type: application/octet-stream; name="f{i}.bin"\n'
            f"Content-Transfer-Encoding: base64\n\n{base64.encodebytes(part).decode()}--b{i}--\n").encode()


def shares(data):
    size = len(data) // MAILS
    return [data[i * size:(i + 1) * size] for i in range(MAILS)]


def mailbox(data, out):
    with open(out, "wb") as f, open(out + ".floor", "w") as floor:
        floor.write(f"r {out}\n")
        for i, part in enumerate(shares(data)):
            f.write(b"From sender Sat Jan  3 01:05:34 1996\n" + small_mail(i, part) + b"\n")
            floor.write(f"w f{i}.bin {len(part)}\n")


def eml(data, out):
    os.makedirs(out, exist_ok=True)
    with open(out + ".floor", "w") as floor:
        for i, part in enumerate(shares(data)):
            name = os.path.join(out, f"m{i:06}.eml")
            with open(name, "wb") as f:
                f.write(small_mail(i, part))
            floor.write(f"r {name}\nw f{i}.bin {len(part)}\n")


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    kind, random_file, out = sys.argv[1:4]
    data = open(random_file, "rb").read()
    text = open(sys.argv[4], "rb").read() if len(sys.argv) == 5 else None
    if kind == "qp-attachment":
        qp_attachment(data, out)
    elif kind == "base64-text":
        base64_text(text, out)
    elif kind == "qp-text":
        qp_text(text, out)
    elif kind == "mailbox":
        mailbox(data, out)
    elif kind == "eml":
        eml(data, out)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
