#!/usr/bin/env python3
"""Mail in the shapes real clients and systems send, for the mailbox benchmark.

  client_mails.py make DIR [--seed N] [--count N]
      DIR/mails.mbox: every mail after a "From " line, body lines that begin with
      "From " escaped as mboxrd does; DIR/eml/NNNNN.eml: the same mails one a file,
      unescaped; DIR/files.tsv: each file a reader should write (mail, shape, name,
      size, digest of the content less its trailing line ends)
  client_mails.py check DIR [--sample N]
      reads N mails (500) of DIR/eml with Python's email package and says what it
      found wrong: defects, and listed files that no part decodes to
  client_mails.py found DIR OUT
      how many of the listed files OUT holds anywhere below it, by content

The same seed and count make the same bytes. Every attachment's content is different,
so that a copy found identical to an earlier one is never the reason a reader writes
fewer files.
"""
import argparse
import base64
import binascii
import datetime
import email.utils
import hashlib
import math
import os
import random
import sys
import unicodedata
import urllib.parse
from collections import Counter

# ---------------------------------------------------------------------------------------
# Words the mails are made of.

JA_SENTENCES = [
    "いつもお世話になっております。",
    "先日はお忙しいところありがとうございました。",
    "ご依頼の資料を添付いたしますので、ご確認ください。",
    "見積書を送付いたします。ご査収のほどよろしくお願いいたします。",
    "来週の打ち合わせの日程について、ご都合をお知らせください。",
    "議事録をまとめましたので共有いたします。",
    "内容に誤りがありましたら、お手数ですがご連絡ください。",
    "本件につきましては、担当の者から改めてご連絡いたします。",
    "添付のファイルは社外秘ですので、取り扱いにご注意ください。",
    "修正版をお送りします。変更箇所は赤字にしてあります。",
    "月末までにご回答いただけますと幸いです。",
    "引き続きよろしくお願い申し上げます。",
    "写真を何枚か撮りましたので送ります。",
    "明日は午前中に会議がありますので、午後にお電話いたします。",
    "請求書の金額に誤りがございましたので、再発行いたしました。",
    "先方からの返事はまだ届いておりません。",
    "詳細は別紙をご参照ください。",
    "ご不明な点がございましたら、お気軽にお問い合わせください。",
    "お手数をおかけしますが、よろしくお願いいたします。",
    "今回の件、大変申し訳ございませんでした。",
]
EN_SENTENCES = [
    "Please find the attached file.",
    "Thanks for your quick reply.",
    "Let me know if you have any questions.",
    "I have updated the figures as we discussed on Monday.",
    "The meeting has been moved to Thursday afternoon.",
    "Could you review this before the end of the week?",
    "Here are the minutes from today's call.",
    "I will be out of the office until next Tuesday.",
    "See the notes below for the details.",
    "The invoice is attached; payment is due in thirty days.",
    "We are still waiting for the final numbers from finance.",
    "Sorry for the late answer, it has been a busy week.",
    "Attached are the photos from the site visit.",
    "The new version fixes the problem you reported.",
    "Best regards, and have a nice weekend.",
]
# Prose that puts "From " at the start of a line, as any writer may.
FROM_LINES = [
    "From 9:00 to 17:00 the office is closed for the inspection.",
    "From now on, please send the reports to the new address.",
    "From the numbers I have, the second option is cheaper.",
]
KO_SENTENCES = [
    "안녕하세요.",
    "요청하신 자료를 첨부합니다.",
    "확인 부탁드립니다.",
    "감사합니다.",
    "회의 일정은 다음 주 화요일입니다.",
]

JA_PEOPLE = [("田中 一郎", "tanaka"), ("佐藤 花子", "sato"), ("鈴木 健太", "suzuki"),
             ("高橋 美咲", "takahashi"), ("伊藤 大輔", "ito"), ("渡辺 直美", "watanabe"),
             ("山本 翔", "yamamoto"), ("中村 愛", "nakamura"), ("小林 誠", "kobayashi"),
             ("加藤 由美", "kato"), ("吉田 浩", "yoshida"), ("山田 太郎", "yamada")]
EN_PEOPLE = [("John Smith", "john.smith"), ("Mary Johnson", "mary.j"), ("David Lee", "dlee"),
             ("Sarah Brown", "sarah"), ("Michael Chen", "mchen"), ("Emma Wilson", "emma.wilson"),
             ("James Taylor", "jtaylor"), ("Laura Garcia", "lgarcia")]
KO_PEOPLE = [("김민수", "minsu.kim"), ("이지은", "jieun.lee"), ("박서준", "seojun.park")]
JA_DOMAINS = ["corp.example.co.jp", "example.ne.jp", "shoji.example.jp", "kogyo.example.co.jp"]
EN_DOMAINS = ["example.com", "example.org", "widgets.example.net", "example.io"]

# Names: stems the name gets an extension of its kind. Several hold Shift-JIS bytes 5C
# (表 ソ 能 予) and voiced kana that Apple's clients send decomposed.
JA_STEMS = ["見積書", "請求書", "議事録", "報告書", "提案書", "会議資料", "打ち合わせメモ",
            "申込書", "注文書", "納品書", "予定表", "ソフトウェア仕様書", "能力評価表",
            "表計算サンプル", "構成図", "写真", "地図", "工程表", "契約書（案）", "社内報",
            "出張報告", "経費精算", "アンケート結果", "議題一覧", "価格表", "データ集計",
            "ご案内", "新製品カタログ", "ドキュメント", "グラフ", "デザイン案", "バージョン比較"]
JA_SUFFIXES = ["", "", "", "_2023年6月", "（最終版）", "_v2", "_修正", "_第3版", "_田中",
               " 控え", "_部長確認済み"]
EN_STEMS = ["report", "Invoice #{n}, final", "minutes {d}", "Budget FY2024", "slides", "scan{n4}",
            "contract_signed", "Quarterly Report Q2", "proposal-v3", "data export",
            "order-{n}", "Price list 2023", "notes", "site-plan", "meeting notes (draft)",
            "archive.2023.06", "release_notes_1.4.2", "user guide"]
KO_STEMS = ["견적서", "보고서", "회의록", "제안서"]

# kind: MIME type, extension, size (median bytes, spread, least, most), first bytes, and
# whether it joins the tail of large files. With 10,000 mails of about 120 MB holding some
# 14,000 files, most files are a few KB; the tail gives some dozens of a few hundred KB
# and a few of some MB.
KINDS = {
    "pdf": ("application/pdf", ".pdf", (3000, 0.8, 1200, 100e3), b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n", True),
    "xlsx": ("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx",
             (2600, 0.7, 1500, 100e3), b"PK\x03\x04\x14\x00\x06\x00", True),
    "docx": ("application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx",
             (3000, 0.7, 2000, 100e3), b"PK\x03\x04\x14\x00\x06\x00", True),
    "pptx": ("application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx",
             (6000, 0.8, 3000, 150e3), b"PK\x03\x04\x14\x00\x06\x00", True),
    "xls": ("application/vnd.ms-excel", ".xls", (5000, 0.6, 3000, 100e3), b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", True),
    "doc": ("application/msword", ".doc", (5500, 0.6, 3500, 100e3), b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", True),
    "zip": ("application/x-zip-compressed", ".zip", (2500, 1.0, 300, 150e3), b"PK\x03\x04\x14\x00\x00\x00", True),
    "lzh": ("application/octet-stream", ".lzh", (2000, 1.0, 300, 100e3), b"\x25\x2d\x6c\x68\x35\x2d", True),
    "photo": ("image/jpeg", ".jpg", (4000, 0.9, 1500, 150e3), b"\xff\xd8\xff\xe1\x00\x18Exif\x00\x00", True),
    "heic": ("image/heic", ".HEIC", (5000, 0.7, 2000, 150e3), b"\x00\x00\x00\x18ftypheic", True),
    "keitai": ("image/jpeg", ".jpg", (3000, 0.5, 1000, 40e3), b"\xff\xd8\xff\xe0\x00\x10JFIF\x00", False),
    "logo": ("image/png", ".png", (1600, 0.5, 400, 20e3), b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", False),
    "shot": ("image/png", ".png", (3000, 0.8, 1000, 150e3), b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", True),
    "tnef": ("application/ms-tnef", ".dat", (3000, 0.9, 1000, 100e3), b"\x78\x9f\x3e\x22", True),
    "p7s": ("application/pkcs7-signature", ".p7s", (3600, 0.12, 3000, 7e3),
            b"\x30\x80\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x02\xa0\x80", False),
    "csv": ("text/csv", ".csv", (1200, 1.0, 150, 100e3), None, True),
    "txt": ("text/plain", ".txt", (800, 0.9, 80, 50e3), None, False),
    "patch": ("text/x-patch", ".patch", (1500, 0.7, 400, 50e3), None, False),
    "ics": ("text/calendar", ".ics", (1000, 0.2, 600, 3e3), None, False),
    "vcf": ("text/x-vcard", ".vcf", (400, 0.2, 200, 1e3), None, False),
}
TAIL_LARGE, TAIL_HUGE = 0.003, 0.0002      # shares of the tail's kinds: 100-600 KB, 1-4 MB
OFFICE = ["pdf", "pdf", "pdf", "xlsx", "xlsx", "docx", "docx", "pptx", "xls", "doc", "zip"]

ENCODINGS = {"iso-2022-jp": "iso2022_jp", "shift_jis": "shift_jis", "utf-8": "utf-8",
             "us-ascii": "ascii", "ks_c_5601-1987": "cp949", "euc-jp": "euc_jp"}


def codec(charset):
    return ENCODINGS[charset.lower()]


# ---------------------------------------------------------------------------------------
# MIME pieces, as bytes with LF line ends.

def entity(headers, body):
    """A part: its header lines, an empty line, its (already encoded) body."""
    return ("\n".join(headers) + "\n\n").encode("ascii") + body


def multipart(headers, boundary, parts, preamble=b"", epilogue=b""):
    out = [("\n".join(headers) + "\n\n").encode("ascii"), preamble]
    delimiter = b"--" + boundary.encode("ascii")
    for p in parts:
        out += [delimiter, b"\n", p if p.endswith(b"\n") else p + b"\n"]
    out += [delimiter, b"--\n", epilogue]
    return b"".join(out)


def b64(data):
    return base64.encodebytes(data)


def qp(data):
    out = binascii.b2a_qp(data, istext=True)
    return out if out.endswith(b"\n") else out + b"\n"


def quoted(value):
    return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'


def encoded_word(text, charset, q=False):
    data = text.encode(codec(charset))
    if not q:
        return f"=?{charset}?B?{base64.b64encode(data).decode()}?="
    safe = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!*+-/"
    body = "".join(chr(c) if c in safe else "_" if c == 32 else f"={c:02X}" for c in data)
    return f"=?{charset}?Q?{body}?="


def words(text, charset, q=False, limit=75):
    """RFC 2047 encoded words of whole characters, each at most limit bytes long."""
    out, cur = [], ""
    for ch in text:
        if cur and len(encoded_word(cur + ch, charset, q)) > limit:
            out.append(encoded_word(cur, charset, q))
            cur = ch
        else:
            cur += ch
    out.append(encoded_word(cur, charset, q))
    return out


def header_text(text, charset, fold="\n "):
    """A header's free text: as is when ASCII, else encoded words."""
    if all(ord(c) < 127 for c in text):
        return text
    return fold.join(words(text, charset))


def rfc2231(param, text, charset, lang="", cut=None):
    """param*= or its sections param*0*=, param*1*=..., each of whole characters: readers
    such as Python's decode every section on its own."""
    pct = lambda t: urllib.parse.quote(t.encode(codec(charset)), safe="")
    head = f"{charset}'{lang}'"
    if cut is None or len(head) + len(pct(text)) <= cut:
        return [f"{param}*={head}{pct(text)}"]
    sections, cur = [], ""
    for ch in text:
        room = cut - (len(head) if not sections else 0)
        if cur and len(pct(cur + ch)) > room:
            sections.append(pct(cur))
            cur = ch
        else:
            cur += ch
    sections.append(pct(cur))
    return [f"{param}*{k}*={head if k == 0 else ''}{s}" for k, s in enumerate(sections)]


def address(name, mail, charset):
    if not name:
        return mail
    if all(ord(c) < 127 for c in name):
        return f"{quoted(name)} <{mail}>" if " " in name else f"{name} <{mail}>"
    return f"{' '.join(words(name, charset))} <{mail}>"


# ---------------------------------------------------------------------------------------
# One mail under way: the random source, the date, the files a reader should write.

class Mail:
    def __init__(self, rng, number, when, serial):
        self.rng = rng
        self.number = number
        self.when = when
        self.serial = serial            # shared by the run: every content different
        self.files = []                 # (shape, name, content)
        self.shape = ""

    # --- randomness
    def chance(self, p):
        return self.rng.random() < p

    def pick(self, seq):
        return seq[self.rng.randrange(len(seq))]

    def hexes(self, n):
        return "".join(self.rng.choice("0123456789ABCDEF") for _ in range(n))

    def token(self, n, alphabet="abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"):
        return "".join(self.rng.choice(alphabet) for _ in range(n))

    def size(self, kind):
        median, spread, least, most = KINDS[kind][2]
        if KINDS[kind][4]:
            r = self.rng.random()
            if r < TAIL_HUGE:
                return int(math.exp(self.rng.uniform(math.log(1e6), math.log(4e6))))
            if r < TAIL_LARGE:
                return int(math.exp(self.rng.uniform(math.log(100e3), math.log(600e3))))
        return int(min(most, max(least, self.rng.lognormvariate(0, spread) * median)))

    # --- text
    def prose(self, lang, lines=None):
        lines = lines or self.rng.randint(3, 9)
        if lang == "ja":
            body = [self.pick(JA_SENTENCES) for _ in range(lines)]
        elif lang == "ko":
            body = [self.pick(KO_SENTENCES) for _ in range(lines)]
        else:
            body = [self.pick(EN_SENTENCES) for _ in range(lines)]
            if self.chance(0.08):
                body.insert(self.rng.randrange(len(body) + 1), self.pick(FROM_LINES))
        return "\n".join(body) + "\n"

    def quote_chain(self, lang, depth):
        """Replies quote what came before, as most business mail does."""
        text = ""
        for _ in range(depth):
            who = self.pick(JA_PEOPLE if lang == "ja" else EN_PEOPLE)[0]
            head = f"{who} wrote:" if lang != "ja" else f"{who} 様"
            text += "\n" + head + "\n" + "".join("> " + l + "\n" for l in self.prose(lang).splitlines())
        return text

    # --- files
    def content(self, kind):
        """Bytes of a file of this kind, different from every other file of the run."""
        self.serial[0] += 1
        stamp = self.serial[0].to_bytes(4, "big")
        n = self.size(kind)
        magic = KINDS[kind][3]
        if magic is not None:
            return magic + stamp + self.rng.randbytes(max(0, n - len(magic) - 4))
        return self.text_file(kind, n, self.serial[0])

    def text_file(self, kind, n, serial):
        rng = self.rng
        if kind == "csv":
            rows, length = ["date,store,item,quantity,amount", f"# export {serial}"], 50
            while length < n:
                rows.append(f"2023-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d},"
                            f"S{rng.randint(1, 400):03d},{rng.randint(10000, 99999)},"
                            f"{rng.randint(1, 50)},{rng.randint(100, 90000)}")
                length += len(rows[-1]) + 2
            return ("\r\n".join(rows) + "\r\n").encode()
        if kind == "patch":
            lines = [f"From {self.hexes(40).lower()} Mon Sep 17 00:00:00 2001",
                     "From: A Developer <dev@example.org>", f"Subject: [PATCH] fix {serial}", "---",
                     " src/parser.c | 4 ++--", "", "diff --git a/src/parser.c b/src/parser.c",
                     "--- a/src/parser.c", "+++ b/src/parser.c"]
            length = 300
            while length < n:
                lines += [f"@@ -{rng.randint(1, 900)},7 +{rng.randint(1, 900)},7 @@",
                          f" \tcount = {rng.randint(0, 99)};", f"-\tif (n > {rng.randint(0, 9)})",
                          f"+\tif (n >= {rng.randint(0, 9)})"]
                length += 70
            return ("\n".join(lines) + "\n-- \n2.39.2\n").encode()
        if kind == "ics":
            return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Example//Calendar//EN\r\n"
                    "METHOD:REQUEST\r\nBEGIN:VEVENT\r\n"
                    f"UID:{serial}-{self.hexes(16)}@example.com\r\nDTSTART:20230613T010000Z\r\n"
                    "DTEND:20230613T020000Z\r\nSUMMARY:Project meeting\r\n"
                    + "DESCRIPTION:" + "Agenda item. " * rng.randint(20, 80) + "\r\n"
                    "END:VEVENT\r\nEND:VCALENDAR\r\n").encode()
        if kind == "vcf":
            return (f"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Contact {serial}\r\n"
                    f"TEL;TYPE=WORK:+81-3-{rng.randint(1000, 9999)}-{rng.randint(1000, 9999)}\r\n"
                    f"EMAIL:contact{serial}@example.com\r\nEND:VCARD\r\n").encode()
        lines, length = [f"notes {serial}"], 10
        while length < n:
            lines.append(self.pick(EN_SENTENCES))
            length += len(lines[-1]) + 1
        return ("\n".join(lines) + "\n").encode()

    def name(self, kind, lang):
        ext = KINDS[kind][1]
        if lang == "ja":
            return self.pick(JA_STEMS) + self.pick(JA_SUFFIXES) + ext
        if lang == "ko":
            return self.pick(KO_STEMS) + ext
        stem = self.pick(EN_STEMS).format(n=self.rng.randint(100, 99999), n4=f"{self.rng.randint(1, 9999):04d}",
                                          d=self.when.strftime("%Y-%m-%d"))
        return stem + ext

    def expect(self, name, data):
        self.files.append((self.shape, name, data))
        return data

    # --- headers
    def date(self):
        return email.utils.format_datetime(self.when)

    def gmt(self):
        return self.when.astimezone(datetime.timezone.utc).strftime("%a, %d %b %Y %H:%M:%S GMT")

    def received(self, domain):
        hop = self.when.astimezone(datetime.timezone.utc)
        return [f"Received: from mail.{domain} (mail.{domain} [192.0.2.{self.rng.randint(1, 254)}])",
                f"\tby mx.example.net (Postfix) with ESMTPS id {self.hexes(10)}",
                f"\tfor <user@example.net>; {email.utils.format_datetime(hop)}"]

    def person(self, lang):
        people = JA_PEOPLE if lang == "ja" else KO_PEOPLE if lang == "ko" else EN_PEOPLE
        name, user = self.pick(people)
        domain = self.pick(JA_DOMAINS if lang == "ja" else EN_DOMAINS)
        return name, f"{user}@{domain}", domain

    def subject(self, lang, prefix=""):
        if lang == "ja":
            return prefix + self.pick(["お見積りの件", "会議資料の送付", "議事録（6月13日）", "ご確認のお願い",
                                       "請求書送付のご案内", "打ち合わせ日程について", "写真送ります",
                                       "報告書の修正版", "来週の出張について", "新製品のご案内"])
        if lang == "ko":
            return prefix + "자료 송부"
        return prefix + self.pick(["Quarterly numbers", "Meeting notes", "Invoice for June", "Site visit photos",
                                   "Updated proposal", "Question about the contract", "Slides for Thursday",
                                   "Re: budget", "Draft for review", "Files you asked for"])

    def top(self, lang, charset, mailer_lines, subject_prefix="", sender=None, to_lang=None):
        name, mail, domain = sender or self.person(lang)
        to_name, to_mail, _ = self.person(to_lang or lang)
        headers = ["Return-Path: <" + mail + ">"] + self.received(domain) + [
            "From: " + address(name, mail, charset),
            "To: " + address(to_name, to_mail, charset),
            "Subject: " + header_text(self.subject(lang, subject_prefix), charset),
            "Date: " + self.date(),
            f"Message-ID: <{self.hexes(16).lower()}.{self.number}@{domain}>",
        ]
        return headers + mailer_lines, mail

    def text_part(self, text, charset, cte, subtype="plain", params="", extra=()):
        data = text.encode(codec(charset))
        if cte == "base64":
            body = b64(data)
        elif cte == "quoted-printable":
            body = qp(data)
        else:
            body = data if data.endswith(b"\n") else data + b"\n"
        return entity([f"Content-Type: text/{subtype}; charset={charset}{params}",
                       f"Content-Transfer-Encoding: {cte}", *extra], body)

    def html(self, text, images=()):
        paras = "".join(f"<p class=MsoNormal>{line}<o:p></o:p></p>\n" for line in text.splitlines())
        pics = "".join(f'<p class=MsoNormal><img width=120 height=40 id="Picture_x0020_{i + 1}" '
                       f'src="cid:{cid}" alt="{n}"></p>\n' for i, (n, cid) in enumerate(images))
        return ('<html xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office">\n'
                '<head>\n<meta http-equiv="Content-Type" content="text/html; charset=utf-8">\n'
                '<style><!--\n@font-face {font-family:"Yu Gothic";}\n'
                'p.MsoNormal, li.MsoNormal, div.MsoNormal {margin:0mm; font-size:10.5pt;'
                ' font-family:"Yu Gothic",sans-serif;}\n'
                'span.EmailStyle17 {mso-style-type:personal-compose; font-family:"Yu Gothic",sans-serif;}\n'
                '.MsoChpDefault {mso-style-type:export-only;}\n'
                '@page WordSection1 {size:612.0pt 792.0pt; margin:99.25pt 30.0mm 30.0mm 30.0mm;}\n'
                'div.WordSection1 {page:WordSection1;}\n--></style>\n</head>\n'
                '<body lang=JA link="#0563C1" vlink="#954F72" style="word-wrap:break-word">\n'
                f'<div class=WordSection1>\n{paras}{pics}</div>\n</body>\n</html>\n')


# ---------------------------------------------------------------------------------------
# The shapes: each makes one top-level message.

def outlook_name_params(m, name, lang, charset):
    """Outlook writes a non-ASCII name as encoded words inside the quotes, in both places."""
    if all(ord(c) < 127 for c in name):
        return quoted(name), quoted(name)
    enc = quoted("\n\t".join(words(name, charset)))
    return enc, enc


def outlook_file(m, kind, name, data, lang, charset, inline_cid=None):
    ctype = KINDS[kind][0]
    value, _ = outlook_name_params(m, name, lang, charset)
    disposition = "inline" if inline_cid else "attachment"
    headers = [f"Content-Type: {ctype};\n\tname={value}",
               f"Content-Description: {header_text(name, charset, chr(10) + chr(9))}",
               f"Content-Disposition: {disposition};\n\tfilename={value}; size={len(data)};\n"
               f'\tcreation-date="{m.gmt()}";\n\tmodification-date="{m.gmt()}"']
    if inline_cid:
        headers.append(f"Content-ID: <{inline_cid}>")
    headers.append("Content-Transfer-Encoding: base64")
    return entity(headers, b64(data))


def outlook(m):
    lang = "ko" if m.chance(0.03) else "ja" if m.chance(0.7) else "en"
    charset = {"ja": "iso-2022-jp", "ko": "ks_c_5601-1987", "en": "us-ascii"}[lang]
    tag = m.pick(["TY2PR01MB", "OS3PR01MB", "TYCPR01MB"] if lang == "ja" else ["DM6PR11MB", "SL2PR03MB"])
    stamp = f"{tag}{m.rng.randint(1000, 9999)}{m.hexes(6)}"
    suffix = "JPNPRD01PROD" if lang == "ja" else "NAMPRD11PROD"
    bounds = {k: f"_{k}_{stamp}{suffix}_" for k in ("000", "003", "004")}
    headers, _ = m.top(lang, charset, [
        f"Thread-Topic: {header_text(m.subject(lang), charset)}",
        f"Thread-Index: {base64.b64encode(m.rng.randbytes(22)).decode()}",
        f"Accept-Language: {'ja-JP' if lang == 'ja' else 'ko-KR' if lang == 'ko' else 'en-US'}, en-US",
        "Content-Language: " + ("ja-JP" if lang == "ja" else "ko-KR" if lang == "ko" else "en-US"),
        "X-MS-Has-Attach: yes", "X-MS-TNEF-Correlator:", "MIME-Version: 1.0"],
        subject_prefix=m.pick(["", "", "RE: ", "FW: ", "RE: RE: "]))
    cid = f"{m.hexes(8)}.{m.hexes(8)}"
    images = []
    if m.chance(0.92):
        images.append(("image001.png", "logo" if m.chance(0.75) else "shot"))
        if m.chance(0.25):
            images.append((m.pick(["image002.png", "image002.jpg"]), "logo" if m.chance(0.6) else "shot"))
            if m.chance(0.3):
                images.append(("image003.png", "shot"))
    text = m.prose(lang) + m.quote_chain("ja" if lang == "ja" else "en", m.rng.randint(0, 3))
    if lang == "ja":
        plain = m.text_part(text, charset, "7bit")
        html = m.text_part(m.html(text, [(n, f"{n}@{cid}") for n, _ in images]), charset, "quoted-printable",
                           "html")
    elif lang == "ko":
        plain = m.text_part(text, charset, "base64")
        html = m.text_part(m.html(text, [(n, f"{n}@{cid}") for n, _ in images]), charset, "base64", "html")
    else:
        plain = m.text_part(text, charset, "quoted-printable")
        html = m.text_part(m.html(text, [(n, f"{n}@{cid}") for n, _ in images]), charset, "quoted-printable",
                           "html")
    body = multipart([f'Content-Type: multipart/alternative;\n\tboundary="{bounds["000"]}"'], bounds["000"],
                     [plain, html])
    if images:
        parts = [body] + [outlook_file(m, kind, n, m.expect(n, m.content(kind)), lang, charset, f"{n}@{cid}")
                          for n, kind in images]
        body = multipart([f'Content-Type: multipart/related;\n\tboundary="{bounds["003"]}";\n'
                          f'\ttype="multipart/alternative"'], bounds["003"], parts)
    files = []
    count = m.rng.choices([0, 1, 2, 3, 4], [47, 36, 11, 4, 2])[0]
    if count and m.chance(0.04):        # a client that sent rich text: all in winmail.dat
        files.append(outlook_file(m, "tnef", "winmail.dat", m.expect("winmail.dat", m.content("tnef")),
                                  "en", charset))
    else:
        for _ in range(count):
            kind = m.pick(OFFICE)
            n = m.name(kind, lang)
            files.append(outlook_file(m, kind, n, m.expect(n, m.content(kind)), lang, charset))
    if files and m.chance(0.03):        # a list server's footer after the files
        files.append(entity(['Content-Type: text/plain; charset="us-ascii"; name="ATT00001.txt"',
                             'Content-Description: ATT00001.txt',
                             'Content-Disposition: attachment; filename="ATT00001.txt"; size=120;\n'
                             f'\tcreation-date="{m.gmt()}";\n\tmodification-date="{m.gmt()}"',
                             "Content-Transfer-Encoding: base64"],
                            b64(m.expect("ATT00001.txt", f"--\nlist footer {m.number}\n".encode() + b"_" * 90))))
    if files:
        ctype = f'Content-Type: multipart/mixed;\n\tboundary="{bounds["004"]}"'
        return multipart(headers + [ctype], bounds["004"], [body] + files)
    return replace_top(headers, body)


def replace_top(headers, part):
    """A part made on its own becomes the message: the message's headers go before its own."""
    return ("\n".join(headers) + "\n").encode("ascii") + part


def gmail(m):
    lang = "ja" if m.chance(0.5) else "en"
    b = lambda: "000000000000" + m.hexes(12).lower()
    headers, _ = m.top(lang, "UTF-8", ["MIME-Version: 1.0"], subject_prefix=m.pick(["", "Re: ", "Fwd: "]))
    headers = [h.replace("Message-ID: <", f"Message-ID: <CA+{m.token(20)}") for h in headers]
    text = m.prose(lang) + m.quote_chain(lang, m.rng.randint(0, 2))
    html_text = "<div dir=\"ltr\">" + "<br>".join(text.splitlines()) + "</div>\n"
    cte = "base64" if lang == "ja" else m.pick(["7bit", "quoted-printable"])
    alt_b = b()
    alt = multipart([f'Content-Type: multipart/alternative; boundary="{alt_b}"'], alt_b,
                    [entity(['Content-Type: text/plain; charset="UTF-8"'] +
                            ([f"Content-Transfer-Encoding: {cte}"] if cte != "7bit" else []),
                            b64(text.encode()) if cte == "base64" else qp(text.encode())),
                     entity(['Content-Type: text/html; charset="UTF-8"',
                             f"Content-Transfer-Encoding: {'base64' if lang == 'ja' else 'quoted-printable'}"],
                            b64(html_text.encode()) if lang == "ja" else qp(html_text.encode()))])
    body = alt
    if m.chance(0.12):                  # a picture pasted into the text
        rel_b = b()
        n = m.pick(["image.png", "image.png", "image.jpeg"])
        aid = f"ii_{m.token(11).lower()}"
        body = multipart([f'Content-Type: multipart/related; boundary="{rel_b}"'], rel_b,
                         [alt, entity([f'Content-Type: {"image/png" if n.endswith("png") else "image/jpeg"}; name="{n}"',
                                       f'Content-Disposition: inline; filename="{n}"',
                                       "Content-Transfer-Encoding: base64", f"Content-ID: <{aid}>",
                                       f"X-Attachment-Id: {aid}"], b64(m.expect(n, m.content("shot"))))])
    count = m.rng.choices([0, 1, 2, 3], [50, 36, 10, 4])[0]
    files = []
    for _ in range(count):
        kind = m.pick(OFFICE + ["photo", "photo", "patch", "csv", "ics"])
        n = m.name(kind, lang)
        if kind == "patch":
            n = f"0001-Fix-off-by-one-in-the-parser-{m.rng.randint(1, 999)}.patch"
        value = quoted(" ".join(words(n, "UTF-8"))) if any(ord(c) > 126 for c in n) else quoted(n)
        aid = f"f_{m.token(9).lower()}{m.rng.randint(0, 9)}"
        ctype = KINDS[kind][0] + ('; charset="US-ASCII"' if kind in ("patch", "csv", "ics") else "")
        files.append(entity([f"Content-Type: {ctype}; name={value}", f"Content-Disposition: attachment; filename={value}",
                             "Content-Transfer-Encoding: base64", f"Content-ID: <{aid}>", f"X-Attachment-Id: {aid}"],
                            b64(m.expect(n, m.content(kind)))))
    if not files:
        return replace_top(headers, body)
    mix_b = b()
    return multipart(headers + [f'Content-Type: multipart/mixed; boundary="{mix_b}"'], mix_b, [body] + files)


def thunderbird(m, lang=None, pgp=False):
    lang = lang or ("ja" if m.chance(0.4) else "en")
    b = lambda: "------------" + m.token(24)
    headers, _ = m.top(lang, "UTF-8", ["MIME-Version: 1.0",
                                       "User-Agent: Mozilla Thunderbird",
                                       f"Content-Language: {'ja' if lang == 'ja' else 'en-US'}"],
                       subject_prefix=m.pick(["", "Re: "]))
    text = m.prose(lang) + m.quote_chain(lang, m.rng.randint(0, 2)) + "\n-- \n" + m.person(lang)[0] + "\n"
    cte = "8bit" if lang == "ja" else "7bit"
    parts = [m.text_part(text, "UTF-8", cte, params="; format=flowed")]
    for _ in range(m.rng.choices([0, 1, 2, 3], [35, 40, 17, 8])[0]):
        kind = m.pick(OFFICE + ["photo", "txt", "patch", "vcf"])
        n = m.name(kind, lang)
        ctype = KINDS[kind][0] + ("; charset=UTF-8" if kind in ("txt", "patch") else "")
        if any(ord(c) > 126 for c in n):
            name_param = "name=" + quoted(" ".join(words(n, "UTF-8")))
            fn = ";\n ".join(rfc2231("filename", n, "UTF-8", cut=m.rng.choice([40, 60, 78])))
        else:
            name_param, fn = "name=" + quoted(n), "filename=" + quoted(n)
        parts.append(entity([f"Content-Type: {ctype}; {name_param}",
                             f"Content-Disposition: attachment; {fn}",
                             "Content-Transfer-Encoding: base64"], b64(m.expect(n, m.content(kind)))))
    if pgp:
        return pgp_signed(m, headers, parts, b)
    if len(parts) == 1:
        return replace_top(headers, parts[0])
    mix_b = b()
    return multipart(headers + [f'Content-Type: multipart/mixed; boundary="{mix_b}"'], mix_b, parts,
                     preamble=b"This is a multi-part message in MIME format.\n")


def pgp_signed(m, headers, parts, boundary):
    inner_b, sig_b = boundary(), boundary()
    signed = multipart([f'Content-Type: multipart/mixed; boundary="{inner_b}";\n protected-headers="v1"'],
                       inner_b, parts) if len(parts) > 1 else parts[0]
    name = m.pick(["OpenPGP_signature.asc", "signature.asc"])
    armor = base64.encodebytes(m.rng.randbytes(m.rng.choice([119, 566]))).decode()
    sig = (f"-----BEGIN PGP SIGNATURE-----\n\n{armor}={base64.b64encode(m.rng.randbytes(3)).decode()}\n"
           "-----END PGP SIGNATURE-----\n").encode()
    sig_part = entity([f'Content-Type: application/pgp-signature; name="{name}"',
                       "Content-Description: OpenPGP digital signature",
                       f'Content-Disposition: attachment; filename="{name}"'], m.expect(name, sig) + b"\n")
    return multipart(headers + ["Content-Type: multipart/signed; micalg=pgp-sha256;\n"
                                f' protocol="application/pgp-signature";\n boundary="{sig_b}"'],
                     sig_b, [signed, sig_part],
                     preamble=b"This is an OpenPGP/MIME signed message (RFC 4880 and 3156)\n")


def apple(m, iphone=False):
    lang = "ja" if m.chance(0.45) else "en"
    uuid = lambda: f"{m.hexes(8)}-{m.hexes(4)}-{m.hexes(4)}-{m.hexes(4)}-{m.hexes(12)}"
    b = (lambda: "Apple-Mail-" + uuid()) if iphone else (lambda: "Apple-Mail=_" + uuid())
    mailer = ["Mime-Version: 1.0 (1.0)", f"X-Mailer: iPhone Mail ({m.pick(['20F66', '21A351', '19H12'])})"] if iphone \
        else ["Mime-Version: 1.0 (Mac OS X Mail 16.0 \\(3731.500.231\\))", "X-Mailer: Apple Mail (2.3731.500.231)"]
    headers, _ = m.top(lang, "utf-8", mailer)
    text = m.prose(lang, m.rng.randint(1, 4)) + ("\niPhoneから送信\n" if iphone and lang == "ja"
                                                  else "\nSent from my iPhone\n" if iphone else "")
    plain_cte = "quoted-printable" if lang == "ja" else "7bit"
    parts = [entity([f"Content-Type: text/plain;\n\tcharset={'utf-8' if lang == 'ja' else 'us-ascii'}",
                     f"Content-Transfer-Encoding: {plain_cte}"],
                    qp(text.encode()) if lang == "ja" else text.encode())]
    count = m.rng.choices([0, 1, 2, 3, 5], [30, 40, 15, 10, 5])[0]
    for _ in range(count):
        if iphone:
            kind = m.pick(["photo", "photo", "heic", "photo", "pdf"])
        else:
            kind = m.pick(OFFICE + ["photo", "shot", "shot"])
        if kind in ("photo", "heic"):
            n = f"IMG_{m.rng.randint(1000, 9999)}{'.jpeg' if kind == 'photo' else '.HEIC'}"
        elif kind == "shot":
            n = (f"スクリーンショット {m.when:%Y-%m-%d} {m.when:%H.%M.%S}.png" if lang == "ja"
                 else f"Screenshot {m.when:%Y-%m-%d} at {m.when:%H.%M.%S}.png")
        else:
            n = m.name(kind, lang)
        n_sent = unicodedata.normalize("NFD", n)        # as the Mac's file system spells it
        data = m.expect(n_sent, m.content(kind))
        ascii_name = all(ord(c) < 127 for c in n_sent)
        disp = "inline" if kind in ("photo", "heic", "shot") else "attachment"
        if iphone:
            name_param = f"name={n_sent}" if ascii_name and " " not in n else "name=" + quoted(" ".join(words(n_sent, "utf-8")))
            fn = f"filename={n_sent}" if ascii_name and " " not in n else rfc2231("filename", n_sent, "utf-8")[0]
            parts.append(entity([f"Content-Type: {KINDS[kind][0]};\n\t{name_param}",
                                 f"Content-Disposition: {disp};\n\t{fn}", "Content-Transfer-Encoding: base64",
                                 f"Content-Id: <{uuid()}>"], b64(data)))
            continue
        name_param = "name=" + (quoted(n_sent) if ascii_name else quoted(" ".join(words(n_sent, "utf-8"))))
        fn = "filename=" + quoted(n_sent) if ascii_name else rfc2231("filename", n_sent, "utf-8")[0]
        file_part = entity([f"Content-Disposition: {disp};\n\t{fn}",
                            f"Content-Type: {KINDS[kind][0]};\n\tx-unix-mode=0644;\n\t{name_param}",
                            "Content-Transfer-Encoding: base64"], b64(data))
        if disp == "attachment" and m.chance(0.08):      # the resource fork beside the data
            fork = (b"\x00\x05\x16\x07\x00\x02\x00\x00" + b"Mac OS X        " + b"\x00\x02"
                    + m.rng.randbytes(m.rng.randint(40, 300)))
            ad_b = b()
            file_part = multipart([f'Content-Type: multipart/appledouble;\n\tboundary="{ad_b}"'], ad_b,
                                  [entity(["Content-Transfer-Encoding: base64",
                                           f"Content-Type: application/applefile;\n\t{name_param}",
                                           f"Content-Disposition: attachment;\n\t{fn}"], b64(fork)),
                                   file_part])
        parts.append(file_part)
        if m.chance(0.5):                               # the text typed after the file
            parts.append(entity(["Content-Transfer-Encoding: 7bit", "Content-Type: text/plain;\n\tcharset=us-ascii"],
                                b"\n\n"))
    if len(parts) == 1:
        return replace_top(headers, parts[0])
    mix_b = b()
    return multipart(headers + [f'Content-Type: multipart/mixed;\n\tboundary="{mix_b}"'], mix_b, parts)


def japanese_client(m, mailer, boundary, name_style, body_charset="ISO-2022-JP", type_case=str):
    """Becky!, Shuriken, EdMax, Sylpheed: ISO-2022-JP text, Japanese names their own way."""
    headers, _ = m.top("ja", "ISO-2022-JP", ["MIME-Version: 1.0", f"X-Mailer: {mailer}"],
                       subject_prefix=m.pick(["", "Re: "]))
    text = m.prose("ja") + m.quote_chain("ja", m.rng.randint(0, 2))
    parts = [entity([type_case(f"Content-Type: text/plain; charset={body_charset}"),
                     "Content-Transfer-Encoding: 7bit"], text.encode("iso2022_jp"))]
    for _ in range(m.rng.choices([0, 1, 2, 3], [35, 42, 16, 7])[0]):
        kind = m.pick(OFFICE + ["lzh", "xls", "photo", "txt"])
        n = m.name(kind, "ja" if m.chance(0.85) else "en")
        ctype = "application/octet-stream" if kind in ("lzh", "zip") else KINDS[kind][0]
        name_param, fn = name_style(m, n)
        parts.append(entity([type_case(f"Content-Type: {ctype};") + f"\n {name_param}",
                             f"Content-Disposition: attachment;\n {fn}", "Content-Transfer-Encoding: base64"],
                            b64(m.expect(n, m.content(kind)))))
    if len(parts) == 1:
        return replace_top(headers, parts[0])
    bnd = boundary(m)
    return multipart(headers + [type_case("Content-Type: multipart/mixed;") + f'\n boundary="{bnd}"'], bnd, parts,
                     preamble=b"This is a multi-part message in MIME format.\n\n")


def ascii_or(n, encoded):
    return quoted(n) if all(ord(c) < 127 for c in n) else encoded


def becky_names(m, n):
    if m.chance(0.7) or all(ord(c) < 127 for c in n):
        v = ascii_or(n, quoted("\n ".join(words(n, "ISO-2022-JP"))))
        return "name=" + v, "filename=" + v
    return ("name=" + quoted("\n ".join(words(n, "ISO-2022-JP"))),
            ";\n ".join(rfc2231("filename", n, "ISO-2022-JP", "ja", cut=60)))


def shuriken_names(m, n):
    v = ascii_or(n, quoted(" ".join(words(n, "ISO-2022-JP"))))
    if all(ord(c) < 127 for c in n):
        return "name=" + v, "filename=" + v
    return "name=" + v, ";\n ".join(rfc2231("filename", n, "ISO-2022-JP", cut=m.pick([50, 70, 200])))


def edmax_names(m, n):
    v = ascii_or(n, quoted(" ".join(words(n, "Shift_JIS"))))
    return "name=" + v, "filename=" + v


def sylpheed_names(m, n):
    if all(ord(c) < 127 for c in n):
        return "name=" + quoted(n), "filename=" + quoted(n)
    return "name=" + quoted("\n ".join(words(n, "ISO-2022-JP"))), rfc2231("filename", n, "iso-2022-jp")[0]


def becky(m):
    return japanese_client(m, f"Becky! ver. 2.{m.rng.randint(70, 81)}.0{m.rng.randint(1, 9)} [ja]",
                           lambda m: f"------_{m.hexes(16)}_MULTIPART_MIXED_", becky_names, '"ISO-2022-JP"')


def shuriken(m):
    return japanese_client(m, "Shuriken Pro3 Ver.3.0.0.0",
                           lambda m: f"=_ShurikenPro_{m.when:%Y%m%d%H%M%S}_{m.hexes(4)}", shuriken_names)


def edmax(m):
    return japanese_client(m, f"EdMax Ver2.{m.rng.randint(80, 86)}.{m.rng.randint(1, 9)}F",
                           lambda m: f"--Next_Part({m.when:%a_%b_%d_%H_%M_%S_%Y}_{m.rng.randint(100, 999)})--",
                           edmax_names, "iso-2022-jp", lambda s: s.replace("text/plain", "Text/Plain")
                           .replace("multipart/mixed", "Multipart/Mixed"))


def sylpheed(m):
    return japanese_client(m, "Sylpheed 3.7.0 (GTK+ 2.24.30; i686-pc-mingw32)",
                           lambda m: f"Multipart=_{m.when:%a__%d_%b_%Y_%H_%M_%S}_+0900_{m.token(16)}",
                           sylpheed_names)


def keitai(m):
    """Feature phones: Shift_JIS text, small pictures, often no name at all."""
    carrier = m.pick(["docomo.ne.jp", "ezweb.ne.jp", "softbank.ne.jp"])
    who = m.pick(JA_PEOPLE)
    sender = (who[0], f"{who[1]}{m.rng.randint(10, 99)}@{carrier}", carrier)
    headers, _ = m.top("ja", "Shift_JIS", ["MIME-Version: 1.0"], sender=sender)
    text = m.prose("ja", m.rng.randint(1, 3))
    cte = m.pick(["8bit", "base64"])
    raw = text.encode("shift_jis")
    parts = [entity(['Content-Type: text/plain; charset="Shift_JIS"', f"Content-Transfer-Encoding: {cte}"],
                    b64(raw) if cte == "base64" else raw)]
    for i in range(m.rng.choices([0, 1, 2, 3], [20, 55, 17, 8])[0]):
        data = m.content("keitai")
        style = m.rng.random()
        if style < 0.3:                 # a picture with no name anywhere
            m.expect("", data)
            parts.append(entity(["Content-Type: image/jpeg", "Content-Transfer-Encoding: base64"], b64(data)))
            continue
        n = m.pick([f"DSC_{m.rng.randint(1, 999):04d}.jpg", f"{m.when:%Y%m%d%H%M}{i:02d}.jpg",
                    m.pick(["写真", "ペット", "子供", "景色"]) + f"{i + 1}.jpg"])
        m.expect(n, data)
        v = ascii_or(n, quoted(" ".join(words(n, "Shift_JIS"))))
        parts.append(entity([f"Content-Type: image/jpeg; name={v}", "Content-Transfer-Encoding: base64",
                             f"Content-Disposition: attachment; filename={v}"], b64(data)))
    if len(parts) == 1:
        return replace_top(headers, parts[0])
    bnd = f"--mpmm_{m.hexes(8)}_{m.when:%Y%m%d%H%M%S}"
    return multipart(headers + [f'Content-Type: multipart/mixed; boundary="{bnd}"'], bnd, parts)


def inner_message(m, lang, with_files, depth=0):
    """A whole message as a part of another: a forward, a digest's entry, a returned mail."""
    if depth > 0:
        return forwarded(m, lang, depth)
    name, mail, domain = m.person(lang)
    to = m.person(lang)
    charset = "ISO-2022-JP" if lang == "ja" else "us-ascii"
    headers = [f"From: {address(name, mail, charset)}", f"To: {address(to[0], to[1], charset)}",
               f"Subject: {header_text(m.subject(lang), charset)}", f"Date: {m.date()}",
               f"Message-ID: <{m.hexes(12).lower()}@{domain}>", "MIME-Version: 1.0"]
    text = m.prose(lang)
    body = m.text_part(text, charset, "7bit")
    if not with_files:
        return replace_top(headers, body)
    parts = [body]
    for _ in range(with_files):
        kind = m.pick(OFFICE + ["csv", "txt"])
        n = m.name(kind, lang)
        v = ascii_or(n, quoted(" ".join(words(n, charset if lang == "ja" else "UTF-8"))))
        parts.append(entity([f"Content-Type: {KINDS[kind][0]}; name={v}", f"Content-Disposition: attachment; filename={v}",
                             "Content-Transfer-Encoding: base64"], b64(m.expect(n, m.content(kind)))))
    bnd = f"=_{m.token(20)}"
    return multipart(headers + [f'Content-Type: multipart/mixed; boundary="{bnd}"'], bnd, parts)


def rfc822_part(m, subject_name, message):
    if m.chance(0.5):
        return entity(["Content-Type: message/rfc822"], message)
    n = subject_name + ".eml"
    v = ascii_or(n, quoted(" ".join(words(n, "UTF-8"))))
    return entity([f"Content-Type: message/rfc822; name={v}", f"Content-Disposition: attachment; filename={v}"],
                  message)


def forwarded(m, lang, depth):
    """A message that carries an earlier message whole, which may carry another."""
    name, mail, domain = m.person(lang)
    charset = "ISO-2022-JP" if lang == "ja" else "us-ascii"
    headers = [f"From: {address(name, mail, charset)}", f"To: {address(*m.person(lang)[:2], charset)}",
               f"Subject: {header_text(m.subject(lang, 'Fwd: ' * depth), charset)}", f"Date: {m.date()}",
               f"Message-ID: <{m.hexes(12).lower()}@{domain}>", "MIME-Version: 1.0"]
    parts = [m.text_part(m.prose(lang, 2), charset, "7bit")]
    parts.append(rfc822_part(m, "Forwarded message", inner_message(m, lang, m.rng.randint(1, 2), depth - 1)))
    if m.chance(0.3):
        kind = m.pick(OFFICE)
        n = m.name(kind, lang)
        v = ascii_or(n, quoted(" ".join(words(n, "UTF-8"))))
        parts.append(entity([f"Content-Type: {KINDS[kind][0]}; name={v}", f"Content-Disposition: attachment; filename={v}",
                             "Content-Transfer-Encoding: base64"], b64(m.expect(n, m.content(kind)))))
    bnd = f"=_{m.token(20)}"
    return multipart(headers + [f'Content-Type: multipart/mixed; boundary="{bnd}"'], bnd, parts)


def forward(m):
    """Forwarded as an attachment, two levels deep."""
    lang = "ja" if m.chance(0.5) else "en"
    msg = forwarded(m, lang, 2)
    received = m.received(m.pick(EN_DOMAINS))
    return ("\n".join(["Return-Path: <fwd@example.com>"] + received) + "\n").encode() + msg


def mailman(m):
    list_name = m.pick(["users", "dev", "announce", "kaihatsu"])
    host = "lists." + m.pick(EN_DOMAINS)
    vol, issue = m.rng.randint(10, 200), m.rng.randint(1, 60)
    outer_b = f"==============={m.rng.randint(10 ** 18, 10 ** 19 - 1)}=="
    digest_b = f"==============={m.rng.randint(10 ** 18, 10 ** 19 - 1)}=="
    headers = ["Return-Path: <" + list_name + "-bounces@" + host + ">"] + m.received(host) + [
        f"From: {list_name}-request@{host}", f"Subject: {list_name} Digest, Vol {vol}, Issue {issue}",
        f"To: {list_name}@{host}", f"Reply-To: {list_name}@{host}", f"Date: {m.date()}",
        f"Message-ID: <mailman.{m.rng.randint(1, 9999)}.{m.rng.randint(10 ** 9, 10 ** 10)}.{list_name}@{host}>",
        "MIME-Version: 1.0", "X-Mailman-Version: 2.1.39", "Precedence: list",
        f"List-Id: <{list_name}.{host}>"]
    entries = []
    topics = []
    for i in range(m.rng.randint(3, 12)):
        lang = "ja" if list_name == "kaihatsu" else "en"
        msg = inner_message(m, lang, 1 if m.chance(0.1) else 0)
        topics.append(f"   {i + 1}. Re: topic {m.rng.randint(1, 500)}")
        entries.append(entity(["Content-Type: message/rfc822", "MIME-Version: 1.0"], msg))
    intro = (f"Send {list_name} mailing list submissions to\n\t{list_name}@{host}\n\n"
             "Today's Topics:\n\n" + "\n".join(topics) + "\n").encode()
    footer = f"_______________________________________________\n{list_name} mailing list\n{list_name}@{host}\n".encode()
    digest = multipart(['Content-Type: multipart/digest;', f' boundary="{digest_b}"', "MIME-Version: 1.0"],
                       digest_b, entries)
    return multipart(headers + [f'Content-Type: multipart/mixed; boundary="{outer_b}"'], outer_b,
                     [entity(['Content-Type: text/plain; charset="us-ascii"', "MIME-Version: 1.0",
                              "Content-Transfer-Encoding: 7bit",
                              f"Content-Description: {list_name} Digest, Vol {vol}, Issue {issue}"], intro),
                      digest,
                      entity(['Content-Type: text/plain; charset="us-ascii"', "MIME-Version: 1.0",
                              "Content-Transfer-Encoding: 7bit", "Content-Disposition: inline"], footer)])


def smime(m):
    """Signed with S/MIME, as Outlook and Thunderbird send it."""
    lang = "ja" if m.chance(0.5) else "en"
    charset = "iso-2022-jp" if lang == "ja" else "us-ascii"
    b = lambda: f"----=_NextPart_000_{m.hexes(4)}_{m.hexes(8)}.{m.hexes(8)}"
    headers, _ = m.top(lang, charset, ["MIME-Version: 1.0", "X-Mailer: Microsoft Outlook 16.0"])
    text = m.prose(lang)
    signed = m.text_part(text, charset, "7bit" if lang == "ja" else "quoted-printable")
    if m.chance(0.4):
        kind = m.pick(OFFICE)
        n = m.name(kind, lang)
        v = ascii_or(n, quoted("\n\t".join(words(n, charset))))
        mix_b = b()
        signed = multipart([f'Content-Type: multipart/mixed;\n\tboundary="{mix_b}"'], mix_b,
                           [signed, entity([f"Content-Type: {KINDS[kind][0]};\n\tname={v}",
                                            "Content-Transfer-Encoding: base64",
                                            f"Content-Disposition: attachment;\n\tfilename={v}"],
                                           b64(m.expect(n, m.content(kind))))])
    sig_b = b()
    sig = entity(['Content-Type: application/pkcs7-signature;\n\tname="smime.p7s"', "Content-Transfer-Encoding: base64",
                  'Content-Disposition: attachment;\n\tfilename="smime.p7s"'], b64(m.expect("smime.p7s", m.content("p7s"))))
    return multipart(headers + ['Content-Type: multipart/signed;\n\tprotocol="application/x-pkcs7-signature";\n'
                                f'\tmicalg=sha-256;\n\tboundary="{sig_b}"'], sig_b, [signed, sig],
                     preamble=b"This is a multipart message in MIME format.\n\n")


def pgp(m):
    return thunderbird(m, pgp=True)


def bounce(m):
    """A delivery failure report with the returned message, or only its header."""
    mta = "mx." + m.pick(EN_DOMAINS)
    queue = m.hexes(10)
    bnd = f"{queue}.{m.rng.randint(10 ** 9, 10 ** 10)}/{mta}"
    lang = "ja" if m.chance(0.4) else "en"
    before = len(m.files)
    returned = inner_message(m, lang, m.rng.choices([0, 1, 2], [30, 50, 20])[0])
    headers = ["Return-Path: <>"] + m.received(mta) + [
        f"From: MAILER-DAEMON@{mta} (Mail Delivery System)", "To: <sender@example.com>",
        "Subject: Undelivered Mail Returned to Sender", f"Date: {m.date()}",
        f"Message-Id: <{m.hexes(12).lower()}@{mta}>", "Auto-Submitted: auto-replied", "MIME-Version: 1.0"]
    notice = (f"This is the mail system at host {mta}.\n\nI'm sorry to have to inform you that your message could not\n"
              "be delivered to one or more recipients. It's attached below.\n\n"
              "<user@example.com>: host mx2.example.com said: 550 5.1.1 User unknown\n").encode()
    status = (f"Reporting-MTA: dns; {mta}\nX-Postfix-Queue-ID: {queue}\nArrival-Date: {m.date()}\n\n"
              "Final-Recipient: rfc822; user@example.com\nOriginal-Recipient: rfc822;user@example.com\n"
              "Action: failed\nStatus: 5.1.1\nRemote-MTA: dns; mx2.example.com\n"
              "Diagnostic-Code: smtp; 550 5.1.1 <user@example.com>: Recipient address rejected: User unknown\n").encode()
    if m.chance(0.3):                   # only the header of what came back
        head = returned.split(b"\n\n", 1)[0] + b"\n"
        del m.files[before:]
        last = entity(["Content-Description: Undelivered Message Headers", "Content-Type: text/rfc822-headers"], head)
    else:
        last = entity(["Content-Description: Undelivered Message", "Content-Type: message/rfc822"], returned)
    return multipart(headers + [f'Content-Type: multipart/report; report-type=delivery-status;\n\tboundary="{bnd}"'],
                     bnd, [entity(["Content-Description: Notification", "Content-Type: text/plain; charset=us-ascii"],
                                  notice),
                           entity(["Content-Description: Delivery report", "Content-Type: message/delivery-status"],
                                  status),
                           last],
                     preamble=b"This is a MIME-encapsulated message.\n\n")


def report_system(m):
    """A report system's mail: a CSV marked as an attachment, with no name."""
    host = m.pick(["monitor", "batch", "erp", "reports"]) + "." + m.pick(EN_DOMAINS)
    sender = ("Report Server", f"noreply@{host}", host)
    headers, _ = m.top("en", "us-ascii", ["MIME-Version: 1.0", "X-Mailer: PHPMailer 6.8.0"], sender=sender)
    bnd = f"b1_{m.token(32)}"
    text = f"Daily report for {m.when:%Y-%m-%d}.\nThis mail was sent automatically; do not reply.\n"
    parts = [entity(["Content-Type: text/plain; charset=us-ascii", "Content-Transfer-Encoding: 7bit"], text.encode())]
    for _ in range(m.rng.choices([1, 2], [80, 20])[0]):
        data = m.expect("", m.content("csv"))
        cte = m.pick(["base64", "base64", "quoted-printable", "7bit"])
        body = b64(data) if cte == "base64" else qp(data) if cte == "quoted-printable" else data
        parts.append(entity(["Content-Type: text/csv; charset=utf-8", "Content-Disposition: attachment",
                             f"Content-Transfer-Encoding: {cte}"], body))
    return multipart(headers + [f'Content-Type: multipart/mixed;\n boundary="{bnd}"'], bnd, parts,
                     preamble=b"This is a multi-part message in MIME format.\n")


def path_names(m):
    """A web form's mailer and old clients: the name is the whole path the file had."""
    lang = "ja" if m.chance(0.5) else "en"
    headers, _ = m.top(lang, "UTF-8", ["MIME-Version: 1.0", "X-Mailer: FormMail 1.92"])
    bnd = f"=_{m.token(24)}"
    parts = [m.text_part(m.prose(lang, 2), "UTF-8", "base64")]
    for _ in range(m.rng.randint(1, 2)):
        kind = m.pick(OFFICE)
        base = m.name(kind, lang)
        path = m.pick([f"C:\\Users\\{m.pick(JA_PEOPLE)[1]}\\Desktop\\{base}",
                       f"C:\\Documents and Settings\\{m.pick(EN_PEOPLE)[1]}\\My Documents\\{base}",
                       f"/home/{m.pick(EN_PEOPLE)[1]}/Documents/{base}",
                       f"../../../../etc/cron.d/{base}", f"\\\\fileserver\\share\\{base}"])
        data = m.expect(path, m.content(kind))
        if all(ord(c) < 127 for c in path):
            v = quoted(path)
        else:
            v = quoted(" ".join(words(path, "UTF-8")))
        parts.append(entity([f"Content-Type: {KINDS[kind][0]}; name={v}", f"Content-Disposition: attachment; filename={v}",
                             "Content-Transfer-Encoding: base64"], b64(data)))
    return multipart(headers + [f'Content-Type: multipart/mixed; boundary="{bnd}"'], bnd, parts)


def old_japanese(m):
    """Old Japanese mailers: the name raw in ISO-2022-JP, escapes and all, in the header."""
    headers, _ = m.top("ja", "ISO-2022-JP", ["MIME-Version: 1.0", "X-Mailer: AL-Mail32 Version 1.13"])
    bnd = f"----=_NextPart_{m.hexes(16)}"
    parts = [entity(["Content-Type: text/plain; charset=iso-2022-jp", "Content-Transfer-Encoding: 7bit"],
                    m.prose("ja").encode("iso2022_jp"))]
    kind = m.pick(OFFICE)
    n = m.name(kind, "ja")
    raw = n.encode("iso2022_jp").decode("ascii")
    parts.append(entity([f"Content-Type: {KINDS[kind][0]}; name={quoted(raw)}", "Content-Transfer-Encoding: base64",
                         f"Content-Disposition: attachment; filename={quoted(raw)}"], b64(m.expect(n, m.content(kind)))))
    return multipart(headers + [f'Content-Type: multipart/mixed; boundary="{bnd}"'], bnd, parts)


SHAPES = [
    ("outlook", 36, outlook), ("gmail", 14, gmail), ("thunderbird", 8, thunderbird),
    ("apple", 5, apple), ("iphone", 4, lambda m: apple(m, iphone=True)),
    ("becky", 4, becky), ("shuriken", 2, shuriken), ("edmax", 2, edmax), ("sylpheed", 3, sylpheed),
    ("keitai", 3, keitai), ("mailman", 1.5, mailman), ("forward", 3, forward),
    ("smime", 3, smime), ("pgp", 2, pgp), ("bounce", 2, bounce), ("report", 3, report_system),
    ("paths", 1, path_names), ("old-japanese", 0.5, old_japanese),
]


# ---------------------------------------------------------------------------------------
# The mailbox.

def mbox_escape(message):
    """mboxrd: a body line that begins with any number of '>' and "From " gets one more '>'."""
    lines = message.split(b"\n")
    for i, line in enumerate(lines):
        if line.lstrip(b">").startswith(b"From "):
            lines[i] = b">" + line
    return b"\n".join(lines)


def digest(data):
    return hashlib.sha1(data.rstrip(b"\r\n")).hexdigest()


def make(out_dir, seed, count):
    rng = random.Random(seed)
    when = datetime.datetime(2023, 1, 4, 9, 0, tzinfo=datetime.timezone(datetime.timedelta(hours=9)))
    serial = [0]
    weights = [w for _, w, _ in SHAPES]
    eml_dir = os.path.join(out_dir, "eml")
    os.makedirs(eml_dir, exist_ok=True)
    shapes = Counter()
    files = 0
    with open(os.path.join(out_dir, "mails.mbox"), "wb") as mbox, \
            open(os.path.join(out_dir, "files.tsv"), "w", encoding="utf-8") as listing:
        listing.write("mail\tshape\tname\tsize\tdigest\n")
        for number in range(1, count + 1):
            when += datetime.timedelta(seconds=rng.randint(30, 3000))
            m = Mail(rng, number, when, serial)
            shape, _, maker = rng.choices(SHAPES, weights)[0]
            m.shape = shape
            message = maker(m)
            shapes[shape] += 1
            sender = "MAILER-DAEMON" if shape == "bounce" else "sender@example.com"
            utc = when.astimezone(datetime.timezone.utc)
            mbox.write(f"From {sender} {utc:%a %b} {utc.day:2d} {utc:%H:%M:%S %Y}\n".encode())
            mbox.write(mbox_escape(message))
            mbox.write(b"\n")
            with open(os.path.join(eml_dir, f"{number:05d}.eml"), "wb") as f:
                f.write(message)
            for _, name, data in m.files:
                listing.write(f"{number}\t{shape}\t{name.replace(chr(9), ' ') or '-'}\t{len(data)}\t{digest(data)}\n")
                files += 1
    size = os.path.getsize(os.path.join(out_dir, "mails.mbox"))
    print(f"{count} mails, {size / 1e6:.1f} MB, {files} files; "
          + ", ".join(f"{k} {v}" for k, v in shapes.most_common()))


def listed(dir_):
    with open(os.path.join(dir_, "files.tsv"), encoding="utf-8") as f:
        next(f)
        return [line.rstrip("\n").split("\t") for line in f]


def check(dir_, sample, seed):
    """Python's email package on a sample: defects, and the listed files its parts decode to."""
    from email import policy
    from email.parser import BytesParser
    rows = listed(dir_)
    by_mail = {}
    for mail, _, name, _, dig in rows:
        by_mail.setdefault(int(mail), []).append((name, dig))
    names = sorted(os.listdir(os.path.join(dir_, "eml")))
    chosen = random.Random(seed).sample(names, min(sample, len(names)))
    defects, header_defects, missing, named, names_same = Counter(), Counter(), 0, 0, 0
    for fname in chosen:
        with open(os.path.join(dir_, "eml", fname), "rb") as f:
            raw = f.read()
        number = int(fname.split(".")[0])
        msg = BytesParser(policy=policy.default).parsebytes(raw)
        found, found_names = Counter(), Counter()
        for part in msg.walk():
            if not part.is_multipart() and part.get_content_maintype() != "message":
                data = part.get_payload(decode=True) or b""     # decoding may add defects
                found[digest(data)] += 1
                found_names[(digest(data), part.get_filename() or "-")] += 1
            for d in part.defects:
                defects[type(d).__name__] += 1
            for _, value in part.items():
                for d in getattr(value, "defects", ()):
                    header_defects[f"{type(d).__name__}: {d}"] += 1
        for name, dig in by_mail.get(number, []):
            if found[dig] == 0:
                missing += 1
            else:
                found[dig] -= 1
                if name != "-":
                    named += 1
                    names_same += found_names[(dig, name)] > 0
    # Two shapes carry header defects on purpose: names as encoded words inside quotes
    # (Outlook, Gmail, Becky!, EdMax and most others write them so), and names raw in
    # ISO-2022-JP (old Japanese mailers).
    meant = {"encoded word inside quoted string": "encoded words inside a quoted name",
             "missing trailing whitespace after encoded-word": "encoded words inside a quoted name",
             "the following ASCII non-printables found in header: ['\\x1b'":
                 "ISO-2022-JP escapes raw in a name"}
    kinds, other = Counter(), Counter()
    for text, n in header_defects.items():
        kind = next((v for k, v in meant.items() if k in text), None)
        if kind:
            kinds[kind] += n
        else:
            other[text] += n
    print(f"Python's email package on {len(chosen)} of {len(names)} mails:")
    print(f"  defects of structure: {sum(defects.values())}" +
          "".join(f"\n    {k}: {v}" for k, v in defects.most_common()))
    print(f"  defects of header fields that the shapes carry on purpose: {sum(kinds.values())}" +
          "".join(f"\n    {k}: {v}" for k, v in kinds.most_common()))
    print(f"  other defects of header fields: {sum(other.values())}" +
          "".join(f"\n    {k}: {v}" for k, v in other.most_common()))
    print(f"  listed files that no part decodes to: {missing}")
    print(f"  names read as listed: {names_same} of {named} (not the raw ISO-2022-JP ones)")
    return 0 if not defects and not other and not missing else 1


def found(dir_, out):
    """How many of the listed files OUT holds: each listed content counts once per copy written."""
    want = Counter(row[4] for row in listed(dir_))
    have = Counter()
    written = 0
    for root, _, files in os.walk(out):
        for fname in files:
            written += 1
            with open(os.path.join(root, fname), "rb") as f:
                have[digest(f.read())] += 1
    hits = sum(min(n, have[d]) for d, n in want.items())
    print(f"{written}\t{hits}\t{sum(want.values())}")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="command", required=True)
    mk = sub.add_parser("make")
    mk.add_argument("dir")
    mk.add_argument("--seed", type=int, default=24)
    mk.add_argument("--count", type=int, default=10000)
    ck = sub.add_parser("check")
    ck.add_argument("dir")
    ck.add_argument("--sample", type=int, default=500)
    ck.add_argument("--seed", type=int, default=1)
    fd = sub.add_parser("found")
    fd.add_argument("dir")
    fd.add_argument("out")
    a = p.parse_args()
    if a.command == "make":
        make(a.dir, a.seed, a.count)
    elif a.command == "check":
        sys.exit(check(a.dir, a.sample, a.seed))
    else:
        found(a.dir, a.out)


if __name__ == "__main__":
    main()
